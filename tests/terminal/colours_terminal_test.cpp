// The PC's own colours where the terminal can show them, and none where the user asks for none:
// the whole browsing screen in 24-bit colour with COLORTERM=truecolor (brown is #AA5500, not the
// terminal's yellow), and with NO_COLOR no colour at all, the highlighted items in reverse video.
// (256-colour and 8-colour terminals are the browse tests' own: their panes expect the palette
// their terminal type gives.)
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "screen/colours.h"
#include "terminal/terminal_fixture.h"

namespace tmux_test {
namespace {

TEST(ColoursInTerminal, TrueColourTerminalsGetThePcsOwnColours) {
  ASSERT_TRUE(HaveTmux());
  TempDir dir;
  const std::string database = TestDataPath("abcd/marc/marc");
  const ScriptedRun expected = RunOnScriptedHost(dir.path(), {database}, {CharKey('D'), CharKey('X')});
  ASSERT_EQ(expected.exit_code, 0);
  TmuxPane pane("tmux-256color", "C.UTF-8", 80, 25, "COLORTERM=truecolor");
  ASSERT_EQ(pane.palette(), PanePalette::kPcRgb);
  pane.Command(ZempoCommand(dir.path(), {database}));
  ASSERT_EQ(WaitForScreen(pane, expected.screens[0]), "");
  // The position, yellow on brown: the cell under the "1" of "1/298".
  const std::vector<PaneRow> rows = pane.Cells();
  ASSERT_GE(rows.size(), 25u);
  const std::string menu = RowText(rows[24]);
  const size_t at = menu.find("1/298");
  ASSERT_NE(at, std::string::npos) << menu;
  const PaneCell& position = rows[24][at - 1];  // "º" before it takes two bytes, one cell
  ASSERT_EQ(position.glyph, "1");
  EXPECT_EQ(position.background, kRgbColour + 0xAA5500);
  EXPECT_EQ(position.foreground, kRgbColour + 0xFFFF55);
  pane.Type("D");
  ASSERT_EQ(WaitForScreen(pane, expected.screens[1]), "");
  pane.Type("X");
  EXPECT_TRUE(pane.WaitForQuery("#{alternate_on}", "0"));
  ExpectTerminalGivenBack(pane, "true colour");
}

// Under NO_COLOR every cell is in the terminal's own colours; the cells drawn in the colours
// of the menu line (and the MFN field), the status word and the database name and position are
// in reverse video, and no other cell is.
TEST(ColoursInTerminal, NoColorDrawsNoColoursAndTheHighlightedItemsInReverse) {
  ASSERT_TRUE(HaveTmux());
  TempDir dir;
  const std::string database = TestDataPath("abcd/marc/marc");
  const std::vector<KeyEvent> keys = {CharKey('N'), CharKey('1'), CharKey('2')};
  const ScriptedRun expected = RunOnScriptedHost(dir.path(), {database}, keys);
  const std::set<uint8_t> highlighted = {ColourAttribute(colour::kMenu), ColourAttribute(colour::kStatus),
                                         ColourAttribute(colour::kName)};
  for (const char* value : {"1", "yes"}) {
    SCOPED_TRACE(value);
    TmuxPane pane("xterm-256color", "C.UTF-8", 80, 25, std::string("NO_COLOR=") + value);
    pane.Command(ZempoCommand(dir.path(), {database}));
    ASSERT_TRUE(pane.WaitForText("1/298")) << pane.Screen();
    pane.Type("N12");
    ASSERT_TRUE(pane.WaitForText("12_")) << pane.Screen();
    const ScreenSnapshot& screen = expected.screens.back();
    std::string difference;
    pane.WaitFor([&](const std::string&) {
      difference.clear();
      const std::vector<PaneRow> rows = pane.Cells();
      if (rows.size() < 25) return false;
      int reversed = 0;
      for (int r = 1; r <= kScreenRows && difference.empty(); ++r) {
        for (int c = 1; c <= kScreenColumns && difference.empty(); ++c) {
          const bool want = highlighted.count(screen.Attribute(r, c)) > 0;
          const std::string where = "row " + std::to_string(r) + " column " + std::to_string(c) + ": ";
          if (c > static_cast<int>(rows[r - 1].size())) {
            if (want) difference = where + "a highlighted cell is missing";
            continue;
          }
          const PaneCell& cell = rows[r - 1][c - 1];
          if (cell.foreground != -1 || cell.background != -1) difference = where + "a colour";
          if (cell.reverse != want) difference = where + (want ? "not in reverse" : "in reverse");
          reversed += want ? 1 : 0;
        }
      }
      // The menu line and the dialog's title and field at least.
      if (difference.empty() && reversed < 80) difference = "only " + std::to_string(reversed) + " highlighted cells";
      return difference.empty();
    }, 5000);
    EXPECT_EQ(difference, "") << pane.Tmux("capture-pane -p -e -N");
    pane.Press("Enter");
    ASSERT_TRUE(pane.WaitForText("12/298")) << pane.Screen();
    pane.Type("X");
    EXPECT_TRUE(pane.WaitForQuery("#{alternate_on}", "0"));
  }
}

}  // namespace
}  // namespace tmux_test
