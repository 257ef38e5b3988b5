// Windows: the opening from the centre step by step, the final drawing, frame styles and
// colours, and both shadows with the conditions that keep them on the screen.
#include "screen/windows.h"

#include <optional>

#include "screen/screen_fixture.h"

namespace {

// A host that photographs the screen at every pause: that is when one opening frame shows.
class FrameRecordingHost : public ScriptedHost {
 public:
  void Pause(unsigned milliseconds) override {
    frames.push_back(TakeSnapshot(Pc()));
    ScriptedHost::Pause(milliseconds);
  }
  std::vector<ScreenSnapshot> frames;
};

struct Rect {
  int top, left, bottom, right;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.top << "," << r.left << ")-(" << r.bottom << "," << r.right << ")";
}

// Where the single-line frame's top left and bottom right corners stand.
std::optional<Rect> FrameOn(const ScreenSnapshot& shot) {
  std::optional<Cell> top_left, bottom_right;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      if (shot.Char(r, c) == 218) top_left = Cell{r, c};
      if (shot.Char(r, c) == 217) bottom_right = Cell{r, c};
    }
  }
  if (!top_left || !bottom_right) return std::nullopt;
  return Rect{top_left->first, top_left->second, bottom_right->first, bottom_right->second};
}

// Colours that tell inside, frame and shadow apart.
constexpr uint8_t kInside = 0x1E, kLowFrame = 0x4F, kHighFrame = 0x2A, kShadow = 0x08;

class WindowsTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Distinguish();
  }
  void Distinguish() {
    ColourTable[1] = kInside;
    ColourTable[4] = kInside;
    ColourTable[6] = kShadow;
    ColourTable[7] = kLowFrame;
    ColourTable[17] = kHighFrame;
  }
};

// What a single-line window with the lower right shadow leaves on the letter screen, cell by cell.
void ExpectWindow(const ScreenSnapshot& before, const ScreenSnapshot& after, Rect w, uint8_t inside_attribute,
                  uint8_t frame_attribute) {
  const CellSet shadow = Union(RectCells(w.top + 1, w.right + 1, w.bottom + 2, w.right + 2),
                               RectCells(w.bottom + 1, w.left + 1, w.bottom + 2, w.right + 2));
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      SCOPED_TRACE(testing::Message() << r << "," << c);
      const bool in_window = r >= w.top && r <= w.bottom && c >= w.left && c <= w.right;
      const bool on_frame = in_window && (r == w.top || r == w.bottom || c == w.left || c == w.right);
      if (on_frame) {
        uint8_t expected = r == w.top || r == w.bottom ? 196 : 179;
        if (r == w.top && c == w.left) expected = 218;
        if (r == w.top && c == w.right) expected = 191;
        if (r == w.bottom && c == w.left) expected = 192;
        if (r == w.bottom && c == w.right) expected = 217;
        ASSERT_EQ(after.Char(r, c), expected);
        ASSERT_EQ(after.Attribute(r, c), frame_attribute);
      } else if (in_window) {
        ASSERT_EQ(after.Char(r, c), ' ');
        ASSERT_EQ(after.Attribute(r, c), inside_attribute);
      } else if (shadow.count({r, c}) != 0) {
        ASSERT_EQ(after.Char(r, c), before.Char(r, c));
        ASSERT_EQ(after.Attribute(r, c), kShadow);
      } else {
        ASSERT_EQ(after.Char(r, c), before.Char(r, c));
        ASSERT_EQ(after.Attribute(r, c), before.Attribute(r, c));
      }
    }
  }
}

struct Checkpoint {
  size_t step;
  Rect frame;
};

struct OpeningCase {
  const char* name;
  Rect w;
  uint16_t delay;
  size_t steps;
  std::vector<Checkpoint> frames;
};

TEST(WindowOpening, WindowsGrowFromTheirCentreOneStepAtATime) {
  const OpeningCase cases[] = {
      {"facts window", {10, 5, 20, 60}, 1, 28,
       {{1, {13, 31, 15, 33}}, {3, {11, 29, 17, 35}}, {4, {10, 28, 18, 36}}, {5, {10, 27, 19, 37}},
        {6, {10, 26, 20, 38}}, {26, {10, 6, 20, 58}}, {27, {10, 5, 20, 59}}, {28, {10, 5, 20, 60}}}},
      {"11 rows by 3 columns", {5, 30, 15, 32}, 2, 6,
       {{1, {8, 30, 10, 31}}, {2, {7, 30, 11, 32}}, {4, {5, 30, 13, 32}}, {6, {5, 30, 15, 32}}}},
      {"credits window", {3, 2, 19, 61}, 10, 30, {{1, {9, 30, 11, 32}}, {30, {3, 2, 19, 61}}}},
  };
  for (const OpeningCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    FrameRecordingHost host;
    host.SetStartScreen(LetterRows(), 0x07, 3, 3);
    SetCurrentHost(&host);
    host.StartMachine(Pc());
    ConsoleStartup();
    SetDefaultColours();
    ScreenWriterStartup();
    ColourTable[1] = kInside;
    ColourTable[6] = kShadow;
    ColourTable[7] = kLowFrame;
    const ScreenSnapshot before = TakeSnapshot(Pc());

    OpenWindow(static_cast<uint8_t>(tc.w.top), static_cast<uint8_t>(tc.w.left), static_cast<uint8_t>(tc.w.bottom),
               static_cast<uint8_t>(tc.w.right), 1, 2, 1, tc.delay, VideoBuffer);

    ASSERT_EQ(host.frames.size(), tc.steps);
    EXPECT_EQ(host.pauses(), std::vector<unsigned>(tc.steps, tc.delay));
    EXPECT_EQ(host.clock_ms(), tc.steps * tc.delay);
    for (const Checkpoint& point : tc.frames) {
      SCOPED_TRACE(point.step);
      const ScreenSnapshot& frame = host.frames[point.step - 1];
      EXPECT_EQ(FrameOn(frame), point.frame);
      EXPECT_EQ(frame.Attribute(point.frame.top, point.frame.left), kLowFrame);
    }
    for (const ScreenSnapshot& frame : host.frames) {
      // No shadow while opening, and only one frame at a time: the last was blanked over.
      int corners = 0;
      for (int r = 1; r <= kScreenRows; ++r) {
        for (int c = 1; c <= kScreenColumns; ++c) {
          ASSERT_NE(frame.Attribute(r, c), kShadow) << r << "," << c;
          corners += frame.Char(r, c) == 218;
        }
      }
      EXPECT_EQ(corners, 1);
    }
    ExpectWindow(before, TakeSnapshot(Pc()), tc.w, kInside, kLowFrame);
    // The cursor stays where the console left it.
    EXPECT_EQ(Pc().cursor_row, 3);
    EXPECT_EQ(Pc().cursor_column, 3);
  }
}

TEST_F(WindowsTest, OpeningEndsAsTheWindowDrawnAtOnce) {
  struct Case {
    Rect w;
    uint8_t colour;
    uint16_t delay;
    size_t steps;
  } const cases[] = {
      {{10, 5, 20, 60}, 1, 1, 28},  // the facts windows
      {{3, 2, 19, 61}, 7, 10, 30},  // the credits window
      {{5, 30, 15, 32}, 1, 3, 6},   // 11 rows by 3 columns
      {{18, 20, 23, 50}, 1, 0, 0},  // the MFN entry dialog: at once, but with a shadow here
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << tc.w);
    Start();
    Distinguish();
    const ScreenSnapshot before = Shot();
    const size_t pauses_before = host_.pauses().size();
    OpenWindow(static_cast<uint8_t>(tc.w.top), static_cast<uint8_t>(tc.w.left), static_cast<uint8_t>(tc.w.bottom),
               static_cast<uint8_t>(tc.w.right), 1, 2, tc.colour, tc.delay, VideoBuffer);
    EXPECT_EQ(host_.pauses().size() - pauses_before, tc.steps);
    ExpectWindow(before, Shot(), tc.w, ColourTable[tc.colour], tc.colour < 4 ? kLowFrame : kHighFrame);
  }
}

TEST_F(WindowsTest, MfnDialogIsDrawnAtOnceWithoutShadow) {
  const ScreenSnapshot before = Shot();
  OpenWindow(18, 20, 23, 50, 1, 0, 1, 0, VideoBuffer);
  EXPECT_TRUE(host_.pauses().empty());
  EXPECT_EQ(ChangedCells(before, Shot()), RectCells(18, 20, 23, 50));
}

TEST_F(WindowsTest, FrameColourComesFromTheWindowsIndex) {
  const struct {
    uint8_t colour;
    uint8_t frame;
  } cases[] = {{1, kLowFrame}, {3, kLowFrame}, {4, kHighFrame}, {17, kHighFrame}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(int{tc.colour});
    OpenWindow(2, 2, 6, 10, 1, 0, tc.colour, 0, VideoBuffer);
    const ScreenSnapshot shot = Shot();
    for (const Cell& cell : {Cell{2, 2}, Cell{2, 5}, Cell{4, 2}, Cell{6, 10}}) {
      EXPECT_EQ(shot.Attribute(cell.first, cell.second), tc.frame);
    }
    EXPECT_EQ(shot.Attribute(4, 5), ColourTable[tc.colour]);
  }
}

TEST_F(WindowsTest, FrameStylesChooseTheSixCharacters) {
  struct Case {
    uint8_t style;
    uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
  } const cases[] = {
      {1, 218, 191, 192, 217, 196, 179}, {2, 201, 187, 200, 188, 205, 186},
      {219, 219, 219, 219, 219, 219, 219}, {32, 32, 32, 32, 32, 32, 32}, {0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(int{tc.style});
    OpenWindow(4, 10, 8, 20, tc.style, 0, 1, 0, VideoBuffer);
    const ScreenSnapshot shot = Shot();
    EXPECT_EQ(shot.Char(4, 10), tc.top_left);
    EXPECT_EQ(shot.Char(4, 20), tc.top_right);
    EXPECT_EQ(shot.Char(8, 10), tc.bottom_left);
    EXPECT_EQ(shot.Char(8, 20), tc.bottom_right);
    for (int c = 11; c <= 19; ++c) {
      EXPECT_EQ(shot.Char(4, c), tc.horizontal);
      EXPECT_EQ(shot.Char(8, c), tc.horizontal);
    }
    for (int r = 5; r <= 7; ++r) {
      EXPECT_EQ(shot.Char(r, 10), tc.vertical);
      EXPECT_EQ(shot.Char(r, 20), tc.vertical);
      EXPECT_EQ(shot.Attribute(r, 20), kLowFrame);  // blanks of style 32 show the frame's colour
    }
  }
}

TEST_F(WindowsTest, OneRowWindowHasBlankEndsInTheFramesColour) {
  const ScreenSnapshot before = Shot();
  OpenWindow(5, 10, 5, 20, 1, 0, 1, 0, VideoBuffer);
  const ScreenSnapshot shot = Shot();
  EXPECT_EQ(shot.Text(5, 10, 11), " ───────── ");
  for (int c = 10; c <= 20; ++c) EXPECT_EQ(shot.Attribute(5, c), kLowFrame) << c;
  EXPECT_EQ(ChangedCells(before, shot), RectCells(5, 10, 5, 20));
}

// The centre of a one-row window lies above it; its edges step down onto it instead of
// circling the screen, and it ends as it would be drawn at once.
TEST_F(WindowsTest, OneRowWindowWithADelayEndsAsDrawnAtOnce) {
  OpenWindow(5, 10, 5, 20, 1, 2, 1, 0, VideoBuffer);
  const ScreenSnapshot at_once = Shot();
  Start();
  Distinguish();
  OpenWindow(5, 10, 5, 20, 1, 2, 1, 1, VideoBuffer);
  EXPECT_EQ(host_.pauses().size(), 6u);
  EXPECT_TRUE(ChangedCells(at_once, Shot()).empty());
}

TEST_F(WindowsTest, DrawFrameLeavesTheInsideAlone) {
  const ScreenSnapshot before = Shot();
  DrawFrame(3, 3, 9, 30, 2, 0, 1, VideoBuffer);
  const ScreenSnapshot after = Shot();
  const CellSet inside = RectCells(4, 4, 8, 29);
  const CellSet changed = ChangedCells(before, after);
  for (const Cell& cell : inside) EXPECT_EQ(changed.count(cell), 0u) << cell.first << "," << cell.second;
  EXPECT_EQ(changed.size(), RectCells(3, 3, 9, 30).size() - inside.size());
}

// The shadow lies two rows below and two columns beside, one row down from the window's top;
// it recolours what lies beneath and keeps the characters.
TEST_F(WindowsTest, ShadowsAppearOnlyWhereTheyFitOnTheScreen) {
  struct Case {
    const char* name;
    Rect w;
    uint8_t kind;
    CellSet shaded;
  };
  const Case cases[] = {
      {"lower right at the screen's edge", {5, 40, 23, 78}, 2,
       Union(RectCells(6, 79, 25, 80), RectCells(24, 41, 25, 80))},
      {"lower right, right 79", {5, 40, 23, 79}, 2, {}},
      {"lower right, bottom 24", {5, 40, 24, 70}, 2, {}},
      {"lower left, left 3", {5, 3, 10, 20}, 1, Union(RectCells(6, 1, 12, 2), RectCells(11, 3, 12, 19))},
      {"lower left, left 2", {5, 2, 10, 20}, 1, {}},
      {"lower left, bottom 24", {5, 10, 24, 20}, 1, {}},
      {"kind 0", {5, 10, 10, 20}, 0, {}},
      {"kind 3", {5, 10, 10, 20}, 3, {}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Start();
    Distinguish();
    const ScreenSnapshot before = Shot();
    OpenWindow(static_cast<uint8_t>(tc.w.top), static_cast<uint8_t>(tc.w.left), static_cast<uint8_t>(tc.w.bottom),
               static_cast<uint8_t>(tc.w.right), 1, tc.kind, 1, 0, VideoBuffer);
    const ScreenSnapshot after = Shot();
    const CellSet window = RectCells(tc.w.top, tc.w.left, tc.w.bottom, tc.w.right);
    CellSet changed_outside;
    for (const Cell& cell : ChangedCells(before, after)) {
      if (window.count(cell) == 0) changed_outside.insert(cell);
    }
    EXPECT_EQ(changed_outside, tc.shaded);
    for (const Cell& cell : tc.shaded) {
      EXPECT_EQ(after.Char(cell.first, cell.second), before.Char(cell.first, cell.second));
      EXPECT_EQ(after.Attribute(cell.first, cell.second), kShadow);
    }
  }
}

TEST_F(WindowsTest, ShadowOverTheListingLeavesItReadable) {
  host_.SetStartScreen({"", "", "", "", "", "", "", "", "", "", "", "",
                        "  10  Titulo da obra que passa por baixo da sombra da janela aberta."},
                       0x07, 1, 1);
  Start();
  Distinguish();
  OpenWindow(2, 5, 11, 40, 1, 2, 1, 0, VideoBuffer);
  const ScreenSnapshot shot = Shot();
  EXPECT_EQ(shot.Text(13, 1, 68), "  10  Titulo da obra que passa por baixo da sombra da janela aberta.");
  for (int c = 6; c <= 42; ++c) EXPECT_EQ(shot.Attribute(13, c), kShadow) << c;
  EXPECT_EQ(shot.Attribute(13, 5), 0x07);
  EXPECT_EQ(shot.Attribute(13, 43), 0x07);
}

}  // namespace
