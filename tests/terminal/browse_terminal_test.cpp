// Browsing a real database in a real terminal (tmux), key by key: after every key the pane must
// show exactly the video memory that the same keys give on the scripted host (glyphs, colours,
// blinking, cursor), in xterm's and in screen's dialect; at the end the shell's screen, its
// terminal modes and its cursor are as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/terminal_fixture.h"

namespace tmux_test {
namespace {

// A walk through the browse loop, its facts windows and the MFN dialog's field, with the keys
// whose bytes differ most between terminals. The comments tell what the program sees.
std::vector<PressedKey> Walk() {
  return {
      Named("Enter", CharKey(13)),          // MFN 2
      Named("Enter", CharKey(13)),          // MFN 3
      Typed('a'),                           // MFN 2
      Named("F7", ScanKey(65)),             // 0, then 65 "A": MFN 1
      Named("F10", ScanKey(68)),            // 0, then 68 "D": the facts window
      Named("M-F5", ScanKey(108)),          // 0, then 108 "l": the space window
      Typed('N'),                           // the MFN dialog, its field holding " "
      Typed('2'), Typed('5'),               // "25"
      Named("Home", ScanKey(71)),
      Named("IC", ScanKey(82)),             // insert mode
      Typed('1'),                           // "125"
      Named("End", ScanKey(79)),
      Named("Left", ScanKey(75)),
      Named("DC", ScanKey(83)),             // "12"
      Named("Enter", CharKey(13)),          // MFN 12
      Typed('n'),                           // the dialog again, "12"
      Named("C-Right", ScanKey(116)),       // onto the "2"
      Typed('7'),                           // "17"
      Named("C-Left", ScanKey(115)),        // to the start
      Named("Right", ScanKey(77)),
      Typed('4'),                           // "14"
      Named("Tab", CharKey(9)),             // MFN 14
      Typed('N'),
      Named("End", ScanKey(79)),
      Named("BSpace", CharKey(8)),          // DEL from the terminal is Backspace: "1"
      Typed('9'),                           // "19"
      Named("Enter", CharKey(13)),          // MFN 19
      Typed('N'),
      Named("End", ScanKey(79)),
      Named("C-h", CharKey(8)),             // "1"
      Typed('6'),                           // "16"
      Named("NPage", ScanKey(81)),          // PgDn ends the field: MFN 16
      Named("C-F4", ScanKey(97)),           // 0, then 97 "a": MFN 15
      Typed('N'),
      Typed('3'),                           // "36" on the screen
      Named("Escape", CharKey(27)),         // the text stays "16": MFN 16
      Typed('N'),
      TypedUtf8("\u00e9", 0x82),            // "é6" in the field
      TypedUtf8("\u00e7", 0x87),            // "éç"
      Named("Escape", CharKey(27)),         // MFN 16 again
      Named("Up", ScanKey(72)),             // the record one row up, where it is taller than the screen
      Named("S-F5", ScanKey(88)),           // 0, then 88 "X": the end
  };
}

struct Terminal {
  const char* term;
  bool eight_colours;     // bright colours as bold
  bool alternate_screen;  // the shell's screen comes back; else it is cleared
};

class BrowseInTerminal : public ::testing::TestWithParam<Terminal> {};

TEST_P(BrowseInTerminal, ThePaneShowsTheVideoMemoryAfterEveryKeyAndTheShellComesBack) {
  ASSERT_TRUE(HaveTmux());
  TempDir dir;
  const std::string database = TestDataPath("abcd/marc/marc");
  const std::vector<PressedKey> walk = Walk();
  const ScriptedRun expected = RunOnScriptedHost(dir.path(), {database}, PcKeys(walk));
  ASSERT_EQ(expected.exit_code, 0);
  ASSERT_EQ(expected.screens.size(), walk.size() + 1);

  const Terminal terminal = GetParam();
  TmuxPane pane(terminal.term);
  pane.Command("cd " + Quote(dir.path()) + " && " + kSaveModes + " && echo the-shell-before");
  ASSERT_TRUE(pane.WaitForText("the-shell-before"));
  pane.Command(ZempoCommand(dir.path(), {database}) + "; echo \"exit\"\"=$?\"; " + kCompareModes);

  ASSERT_EQ(WaitForScreen(pane, expected.screens[0], terminal.eight_colours), "");
  EXPECT_EQ(pane.Query("#{alternate_on}"), terminal.alternate_screen ? "1" : "0");
  ASSERT_EQ(WalkThePane(pane, walk, expected.screens, terminal.eight_colours), "");

  ASSERT_TRUE(pane.WaitForText("exit=0")) << pane.Screen();
  ASSERT_TRUE(pane.WaitForText("modes-")) << pane.Screen();
  const std::string after = pane.Screen();
  if (terminal.alternate_screen) {
    EXPECT_NE(after.find("the-shell-before"), std::string::npos) << after;
  }
  EXPECT_NE(after.find("modes-same"), std::string::npos) << after;
  EXPECT_EQ(after.find("Dados Base"), std::string::npos) << "the browser's screen stayed:\n" << after;
  ExpectTerminalGivenBack(pane, terminal.term);
}

INSTANTIATE_TEST_SUITE_P(Terminals, BrowseInTerminal,
                         ::testing::Values(Terminal{"xterm-256color", false, true},
                                           Terminal{"screen-256color", false, true},
                                           Terminal{"linux", true, false}),
                         [](const ::testing::TestParamInfo<Terminal>& info_about) {
                           std::string name = info_about.param.term;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// Without UTF-8 the frames are the terminal's line-drawing characters and the other glyphs
// plain ASCII: the facts window's single frame, the "º" of the menu line as "o".
TEST(BrowseInTerminal, WithoutUtf8FramesAreLineDrawingAndTheRestAscii) {
  ASSERT_TRUE(HaveTmux());
  TempDir dir;
  const std::string database = TestDataPath("abcd/marc/marc");
  const ScriptedRun expected = RunOnScriptedHost(dir.path(), {database}, {CharKey('D'), CharKey('X')});
  ASSERT_EQ(expected.exit_code, 0);
  const ScreenSnapshot& window = expected.screens[1];

  TmuxPane pane("xterm-256color", "C");
  pane.Command(ZempoCommand(dir.path(), {database}));
  ASSERT_TRUE(pane.WaitForText("Dados Base"));
  pane.Type("D");
  ASSERT_TRUE(pane.WaitForText("Numero Registros"));

  // The frame characters of a single-line window and their VT100 line-drawing letters.
  const std::vector<std::pair<uint8_t, char>> frame = {{0xDA, 'l'}, {0xBF, 'k'}, {0xC0, 'm'},
                                                        {0xD9, 'j'}, {0xC4, 'q'}, {0xB3, 'x'}};
  const std::vector<PaneRow> rows = pane.Cells();
  ASSERT_GE(rows.size(), 25u);
  int frame_cells = 0;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const uint8_t byte = window.Char(r, c);
      if (c > static_cast<int>(rows[r - 1].size())) {
        EXPECT_EQ(byte, ' ') << "row " << r << " column " << c;
        continue;
      }
      const PaneCell& cell = rows[r - 1][c - 1];
      for (const auto& [frame_byte, letter] : frame) {
        if (byte != frame_byte) continue;
        ++frame_cells;
        EXPECT_TRUE(cell.line_drawing) << "row " << r << " column " << c;
        EXPECT_EQ(cell.glyph, std::string(1, letter)) << "row " << r << " column " << c;
      }
      if (byte >= 0x20 && byte < 0x7F) {
        EXPECT_FALSE(cell.line_drawing) << "row " << r << " column " << c;
        EXPECT_EQ(cell.glyph, std::string(1, static_cast<char>(byte))) << "row " << r << " column " << c;
      }
    }
  }
  EXPECT_GT(frame_cells, 100);
  EXPECT_NE(RowText(rows[24]).find("N - No MFN"), std::string::npos) << RowText(rows[24]);
  pane.Type("X");
  EXPECT_TRUE(pane.WaitForQuery("#{alternate_on}", "0"));
}

}  // namespace
}  // namespace tmux_test
