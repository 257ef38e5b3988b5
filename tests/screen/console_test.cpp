// The console as the rest of the program relies on it: its attribute taken at start-up,
// wrapping, carriage return and line feed, scrolling at row 25, bell and backspace, the key
// reader's two-part keys, and Ctrl-Break.
#include "screen/console.h"

#include <functional>
#include <string>

#include "platform/halt.h"
#include "screen/screen_fixture.h"

namespace {

using namespace std::string_literals;

uint8_t* PageCell(Machine& pc, int row, int column) { return DisplayedPage(pc) + (row - 1) * 160 + (column - 1) * 2; }

class ConsoleTest : public ::testing::Test {
 protected:
  // The letter screen in grey, with `attribute` only in the cell under the cursor.
  void StartAt(int row, int column, uint8_t attribute, uint8_t mode = 3) {
    host_.SetStartScreen(LetterRows(), 0x07, row, column);
    host_.SetStartMode(mode);
    SetCurrentHost(&host_);
    host_.StartMachine(Pc());
    PageCell(Pc(), row, column)[1] = attribute;
    ConsoleStartup();
  }
  ScriptedHost host_;
};

TEST_F(ConsoleTest, StartupTakesTheAttributeUnderTheCursorWithoutBlinking) {
  struct Case {
    uint8_t mode, attribute;
    uint8_t expected_mode, expected_attribute;
  } const cases[] = {
      {3, 0x9E, 3, 0x1E}, {3, 0x07, 3, 0x07}, {3, 0x80, 3, 0x00},
      {7, 0xF0, 7, 0x70},     // the monochrome page
      {0x13, 0x4F, 3, 0x4F},  // a graphics mode becomes colour text
      {1, 0x2A, 1, 0x2A},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{tc.mode} << " attribute " << int{tc.attribute});
    StartAt(9, 33, tc.attribute, tc.mode);
    EXPECT_EQ(ConsoleModeByte(), tc.expected_mode);
    EXPECT_EQ(ConsoleAttribute(), tc.expected_attribute);
    ConsoleWrite("q");
    EXPECT_EQ(TakeSnapshot(Pc()).Attribute(9, 33), tc.expected_attribute);
  }
}

struct Written {
  int row, column;
  char character;
};

TEST_F(ConsoleTest, OutputWrapsAndObeysControlBytes) {
  struct Case {
    const char* name;
    int row, column;
    std::string bytes;
    std::vector<Written> cells;  // every cell that changes
    int cursor_row, cursor_column;
    int bells;
  };
  const Case cases[] = {
      {"wrap after column 80", 1, 79, "ABC", {{1, 79, 'A'}, {1, 80, 'B'}, {2, 1, 'C'}}, 2, 2, 0},
      {"carriage return", 4, 10, "AB\rC", {{4, 10, 'A'}, {4, 11, 'B'}, {4, 1, 'C'}}, 4, 2, 0},
      {"line feed", 4, 10, "A\nB", {{4, 10, 'A'}, {5, 11, 'B'}}, 5, 12, 0},
      {"line end", 4, 10, "A\r\nB", {{4, 10, 'A'}, {5, 1, 'B'}}, 5, 2, 0},
      {"bell", 4, 10, "\a", {}, 4, 10, 1},
      {"backspace never past column 1", 4, 3, "\b\b\b\bX", {{4, 1, 'X'}}, 4, 2, 0},
      {"column 80 of row 24", 24, 80, "Z", {{24, 80, 'Z'}}, 25, 1, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    host_ = ScriptedHost();
    StartAt(tc.row, tc.column, 0x1E);
    const ScreenSnapshot before = TakeSnapshot(Pc());
    ConsoleWrite(tc.bytes);
    const ScreenSnapshot after = TakeSnapshot(Pc());
    CellSet expected;
    for (const Written& w : tc.cells) {
      expected.insert({w.row, w.column});
      EXPECT_EQ(after.Char(w.row, w.column), static_cast<uint8_t>(w.character));
      EXPECT_EQ(after.Attribute(w.row, w.column), 0x1E);
    }
    // The cell under the start cursor already had the console's attribute.
    CellSet changed = ChangedCells(before, after);
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(after.cursor_row, tc.cursor_row);
    EXPECT_EQ(after.cursor_column, tc.cursor_column);
    EXPECT_EQ(host_.bells(), tc.bells);
    EXPECT_EQ(host_.plain_text(), tc.bytes);
  }
}

TEST_F(ConsoleTest, LineFeedOnRow25ScrollsInABlankRowOfTheConsolesAttribute) {
  struct Case {
    const char* name;
    int column;
    std::string bytes;
    int written_column;  // where the character ends up on row 24
  } const cases[] = {{"line end", 1, "X\r\n", 1}, {"wrap after column 80", 80, "X", 80}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    StartAt(25, tc.column, 0x1E);
    const ScreenSnapshot before = TakeSnapshot(Pc());
    ConsoleWrite(tc.bytes);
    const ScreenSnapshot after = TakeSnapshot(Pc());
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(after.Row(r), before.Row(r + 1)) << r;
    EXPECT_EQ(after.Char(24, tc.written_column), 'X');
    EXPECT_EQ(after.Attribute(24, tc.written_column), 0x1E);
    EXPECT_EQ(after.Char(24, tc.written_column == 1 ? 2 : 1), before.Char(25, tc.written_column == 1 ? 2 : 1));
    EXPECT_EQ(after.Row(25), std::string(80, ' '));
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(after.Attribute(25, c), 0x1E) << c;
    EXPECT_EQ(after.cursor_row, 25);
    EXPECT_EQ(after.cursor_column, 1);
  }
}

TEST_F(ConsoleTest, ClearBlanksTheScreenInTheConsolesAttribute) {
  StartAt(7, 7, 0x3B);
  ConsoleClear();
  const ScreenSnapshot shot = TakeSnapshot(Pc());
  for (int r = 1; r <= kScreenRows; ++r) {
    EXPECT_EQ(shot.Row(r), std::string(80, ' '));
    for (int c = 1; c <= kScreenColumns; ++c) ASSERT_EQ(shot.Attribute(r, c), 0x3B);
  }
  EXPECT_EQ(shot.cursor_row, 1);
  EXPECT_EQ(shot.cursor_column, 1);
}

TEST_F(ConsoleTest, KeysWithoutACharacterComeAsZeroThenTheScanCode) {
  host_.AddKeys({ScanKey(scan::kUp), CharKey('a'), ScanKey(scan::kF10)});
  StartAt(1, 1, 0x07);
  EXPECT_EQ(ConsoleReadKey(), 0);
  EXPECT_EQ(ConsoleReadKey(), scan::kUp);
  EXPECT_EQ(ConsoleReadKey(), 'a');
  EXPECT_EQ(ConsoleReadKey(), 0);
  EXPECT_EQ(ConsoleReadKey(), scan::kF10);
  EXPECT_EQ(TakeSnapshot(Pc()).Row(1), LetterRows()[0]);  // no echo
}

TEST_F(ConsoleTest, CtrlBreakShowsCaretCAndEndsWithCode255) {
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"at a key read", [] { ConsoleReadKey(); }},
      {"at a text output", [] { ConsoleWrite("never shown"); }},
      {"at a clear", [] { ConsoleClear(); }},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    host_ = ScriptedHost({BreakKey(), CharKey('z')});
    StartAt(5, 5, 0x07);
    int code = -1;
    try {
      tc.run();
    } catch (const ProgramExit& exit) {
      code = exit.code;
      EXPECT_FALSE(exit.keep_screen);
    }
    EXPECT_EQ(code, 255);
    const ScreenSnapshot shot = TakeSnapshot(Pc());
    EXPECT_EQ(shot.Text(5, 5, 4), "^Ckl");
    EXPECT_EQ(shot.cursor_row, 6);
    EXPECT_EQ(shot.cursor_column, 1);
    EXPECT_EQ(host_.plain_text(), "^C\r\n");
    EXPECT_EQ(host_.keys_read(), 1u);  // the break is taken, the next key left alone
  }
}

}  // namespace
