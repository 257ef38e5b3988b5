// Terminals of other sizes than 80 × 25: a larger one shows the screen at its top left, a
// smaller one what fits and a one-line notice, and a change of size while the program waits
// for a key is redrawn at once.
#include <gtest/gtest.h>

#include "terminal/terminal_fixture.h"

namespace tmux_test {
namespace {

TEST(TerminalSize, SmallerShowsWhatFitsAndANoticeLargerShowsTheScreenAtTheTopLeft) {
  ASSERT_TRUE(HaveTmux());
  TempDir dir;
  const std::string database = TestDataPath("abcd/marc/marc");
  const ScriptedRun expected = RunOnScriptedHost(dir.path(), {database}, {CharKey('X')});
  ASSERT_EQ(expected.exit_code, 0);
  const ScreenSnapshot& screen = expected.screens[0];

  TmuxPane pane;
  pane.Start(ZempoCommand(dir.path(), {database}));
  ASSERT_EQ(WaitForScreen(pane, screen), "");

  pane.Resize(60, 20);
  ASSERT_TRUE(pane.WaitForText("Terminal de 60x20")) << pane.Screen();
  const std::vector<PaneRow> small = pane.Cells();
  ASSERT_GE(small.size(), 20u);
  for (int r = 1; r <= 19; ++r) {
    std::string fits;
    for (int c = 1; c <= 60; ++c) AppendUtf8(fits, kCp437Glyph[screen.Char(r, c)]);
    EXPECT_EQ(TrimRight(RowText(small[r - 1])), TrimRight(fits)) << "row " << r;
  }
  EXPECT_EQ(RowText(small[19]).find(" Terminal de 60x20"), 0u) << RowText(small[19]);

  pane.Resize(100, 30);
  EXPECT_EQ(WaitForScreen(pane, screen), "");
  const std::vector<PaneRow> large = pane.Cells();
  ASSERT_GE(large.size(), 30u);
  for (int r = 1; r <= 30; ++r) {
    std::string beyond;
    for (size_t c = r <= kScreenRows ? kScreenColumns : 0; c < large[r - 1].size(); ++c) {
      beyond += large[r - 1][c].glyph;
    }
    EXPECT_EQ(TrimRight(beyond), "") << "row " << r << ": " << RowText(large[r - 1]);
  }

  pane.Resize(80, 25);
  EXPECT_EQ(WaitForScreen(pane, screen), "");
  pane.Type("X");
  EXPECT_EQ(pane.WaitForExit(), 0);
  ExpectTerminalGivenBack(pane, "after the resizes");
}

}  // namespace
}  // namespace tmux_test
