// Direct writes: WriteAt's wrapping and cut-off, FillScreen, FillRect's clipping, GotoCell,
// the cursor's shape, and the start-up's choice of screen page.
#include "screen/screen_writer.h"

#include <functional>
#include <string>

#include "screen/screen_fixture.h"
#include "screen/screen_store.h"
#include "screen/windows.h"

namespace {

using namespace std::string_literals;

class ScreenWriterTest : public ScreenTest {};

struct Placed {
  int row, column;
  char character;
};

struct WriteCase {
  const char* name;
  uint8_t row, column;
  std::string text;
  std::vector<Placed> expected;  // every cell the write changes
};

std::vector<Placed> Across(int row, int column, const std::string& text) {
  std::vector<Placed> cells;
  for (size_t i = 0; i < text.size(); ++i) cells.push_back({row, column + static_cast<int>(i), text[i]});
  return cells;
}

TEST_F(ScreenWriterTest, WriteAtWrapsAfterTheRightMarginAndNeverShowsBelowRow25) {
  const std::string eighty(80, 'M');
  const WriteCase cases[] = {
      {"empty", 3, 10, "", {}},
      {"NUL ends the text", 5, 10, "AB\0CD"s, Across(5, 10, "AB")},
      {"wraps from row 3 column 79", 3, 79, "WXYZ", {{3, 79, 'W'}, {3, 80, 'X'}, {4, 1, 'Y'}, {4, 2, 'Z'}}},
      {"ends exactly at column 80", 2, 77, "ABCD", Across(2, 77, "ABCD")},
      {"row 25 filled exactly", 25, 1, eighty, Across(25, 1, eighty)},
      {"MFN position cut at row 25", 25, 65, "1234567890ABCDEFGHI", Across(25, 65, "1234567890ABCDEF")},
      {"from row 254 nothing wraps round onto the screen", 254, 1, std::string(255, '#'), {}},
  };
  for (const WriteCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    Start();
    const ScreenSnapshot before = Shot();
    WriteAt(tc.row, tc.column, MakeText(tc.text), 11, VideoBuffer);
    const ScreenSnapshot after = Shot();
    CellSet expected_cells;
    for (const Placed& p : tc.expected) {
      expected_cells.insert({p.row, p.column});
      EXPECT_EQ(after.Char(p.row, p.column), static_cast<uint8_t>(p.character)) << p.row << "," << p.column;
      EXPECT_EQ(after.Attribute(p.row, p.column), 113) << p.row << "," << p.column;
    }
    EXPECT_EQ(ChangedCells(before, after), expected_cells);
    // A direct write leaves the console's cursor and attribute alone.
    EXPECT_EQ(after.cursor_row, 12);
    EXPECT_EQ(after.cursor_column, 40);
    EXPECT_EQ(ConsoleAttribute(), 0x07);
  }
}

TEST_F(ScreenWriterTest, ColoursAreTakenAtTheMomentOfEachWrite) {
  WriteAt(1, 1, MakeText("old"), 14, VideoBuffer);
  ColourTable[14] = 0x4E;
  const ScreenSnapshot after_change = Shot();
  EXPECT_EQ(after_change.Attribute(1, 1), 139);  // written before the change: stays
  WriteAt(2, 1, MakeText("new"), 14, VideoBuffer);
  EXPECT_EQ(Shot().Attribute(2, 1), 0x4E);
  EXPECT_EQ(Shot().Attribute(1, 3), 139);
}

TEST_F(ScreenWriterTest, FillScreenBlanksEveryCellInItsColour) {
  FillScreen(9, VideoBuffer);
  const ScreenSnapshot shot = Shot();
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      ASSERT_EQ(shot.Char(r, c), ' ') << r << "," << c;
      ASSERT_EQ(shot.Attribute(r, c), 7) << r << "," << c;
    }
  }
  ColourTable[9] = 0x9F;  // a blinking colour goes in whole
  FillScreen(9, VideoBuffer);
  EXPECT_EQ(Shot().Attribute(25, 80), 0x9F);
}

TEST_F(ScreenWriterTest, FillRectIsCutAtRow25AndColumn80AndCrossedCornersWriteNothing) {
  struct Case {
    const char* name;
    uint8_t top, left, bottom, right;
    CellSet expected;
  } const cases[] = {
      {"inside", 2, 3, 3, 5, RectCells(2, 3, 3, 5)},
      {"one cell", 7, 7, 7, 7, {{7, 7}}},
      {"top below bottom", 5, 1, 4, 80, {}},
      {"left right of right", 1, 10, 25, 9, {}},
      {"past the bottom right corner", 24, 79, 26, 82, {{24, 79}, {24, 80}, {25, 79}, {25, 80}}},
      {"whole screen and beyond", 1, 1, 255, 255, RectCells(1, 1, 25, 80)},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Start();
    const ScreenSnapshot before = Shot();
    FillRect(tc.top, tc.left, tc.bottom, tc.right, 12, 0xB1, VideoBuffer);
    const ScreenSnapshot after = Shot();
    EXPECT_EQ(ChangedCells(before, after), tc.expected);
    for (const Cell& cell : tc.expected) {
      EXPECT_EQ(after.Char(cell.first, cell.second), 0xB1);
      EXPECT_EQ(after.Attribute(cell.first, cell.second), 71);
    }
  }
}

TEST_F(ScreenWriterTest, GotoCellWrapsTheColumnAndLeavesTheCursorForPlacesOffTheScreen) {
  struct Case {
    int row, column;
    int expected_row, expected_column;  // the cursor starts at (12, 40)
  } const cases[] = {
      {25, 80, 25, 80}, {3, 161, 5, 1}, {1, 81, 2, 1}, {25, 79, 25, 79},
      {25, 81, 12, 40}, {26, 1, 12, 40}, {10, 0, 12, 40}, {0, 5, 12, 40},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(testing::Message() << tc.row << "," << tc.column);
    Start();
    GotoCell(tc.row, tc.column);
    EXPECT_EQ(ConsoleCursorRow(), tc.expected_row);
    EXPECT_EQ(ConsoleCursorColumn(), tc.expected_column);
  }
}

TEST_F(ScreenWriterTest, CursorShapeFollowsTheModeByteAtEachCall) {
  struct Case {
    uint8_t mode;
    const char* operation;
    std::function<void()> run;
    uint8_t start_line, end_line;
  };
  const Case cases[] = {
      {3, "normal", [] { CursorNormal(); }, 6, 7},
      {7, "normal", [] { CursorNormal(); }, 12, 13},
      {3, "hide", [] { CursorHide(); }, 32, 32},
      {7, "hide", [] { CursorHide(); }, 32, 32},
      {3, "insert on", [] { SetCursor(0, 7); }, 6, 7},
      {3, "insert off", [] { SetCursor(0, 1); }, 6, 7},
      {7, "insert on", [] { SetCursor(0, 7); }, 12, 13},
      {7, "insert off", [] { SetCursor(0, 1); }, 12, 13},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{tc.mode} << " " << tc.operation);
    Pc().cursor_start_line = 0x55;
    Pc().cursor_end_line = 0x55;
    Pc().mode_byte = tc.mode;  // changed after start-up: read afresh
    tc.run();
    EXPECT_EQ(Pc().cursor_start_line, tc.start_line);
    EXPECT_EQ(Pc().cursor_end_line, tc.end_line);
  }
  CursorHide();
  EXPECT_FALSE(Shot().cursor_visible);
  CursorNormal();
  EXPECT_TRUE(Shot().cursor_visible);
}

TEST_F(ScreenWriterTest, StartupChoosesThePageByTheModeAndSetsTheMargins) {
  struct Case {
    uint8_t mode;
    ScreenImage* page;
  } const cases[] = {{3, &Pc().colour_page}, {7, &Pc().mono_page}, {2, &Pc().colour_page},
                     {0x13, &Pc().colour_page}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(int{tc.mode});
    host_.SetStartMode(tc.mode);
    RightMargin = 0;
    LeftMargin = 0;
    Start();
    EXPECT_EQ(VideoBuffer, tc.page);
    EXPECT_EQ(RightMargin, 80);
    EXPECT_EQ(LeftMargin, 1);
    WriteAt(1, 1, MakeText("Z"), 1, VideoBuffer);
    EXPECT_EQ(Shot().Char(1, 1), 'Z');  // the page the display shows
  }
}

// Wrong places and wrong colour indexes are callers' errors; none may reach memory beyond
// the image drawn into.
TEST_F(ScreenWriterTest, NothingIsWrittenOutsideTheScreenImage) {
  const std::string long_text(255, '#');
  struct Case {
    const char* name;
    std::function<void(ScreenImage*&)> draw;
  };
  const Case cases[] = {
      {"WriteAt 255 bytes from row 25", [&](ScreenImage*& t) { WriteAt(25, 1, MakeText(long_text), 1, t); }},
      {"WriteAt from row 255 column 255", [&](ScreenImage*& t) { WriteAt(255, 255, MakeText(long_text), 1, t); }},
      {"WriteAt at row 0 column 0", [&](ScreenImage*& t) { WriteAt(0, 0, MakeText(long_text), 1, t); }},
      {"WriteAt colour 255", [&](ScreenImage*& t) { WriteAt(1, 1, MakeText("x"), 255, t); }},
      {"FillRect everything", [](ScreenImage*& t) { FillRect(0, 0, 255, 255, 200, '*', t); }},
      {"FillScreen colour 0", [](ScreenImage*& t) { FillScreen(0, t); }},
      {"frame and shadow off the screen", [](ScreenImage*& t) { DrawFrame(0, 0, 255, 255, 1, 2, 1, t); }},
      {"lower left shadow off the screen", [](ScreenImage*& t) { DrawFrame(20, 250, 23, 255, 1, 1, 1, t); }},
      {"opening a window beyond the screen", [](ScreenImage*& t) { OpenWindow(20, 70, 40, 120, 2, 2, 4, 1, t); }},
      {"opening a crossed window", [](ScreenImage*& t) { OpenWindow(30, 90, 2, 3, 1, 1, 1, 1, t); }},
      {"save area 0 and 5", [](ScreenImage*& t) { SaveScreen(0, t); SaveScreen(5, t); RestoreScreen(0, t); RestoreScreen(255, t); }},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    GuardedImage guarded;
    ScreenImage* target = &guarded.image;
    tc.draw(target);
    EXPECT_TRUE(guarded.GuardsIntact());
  }
}

}  // namespace
