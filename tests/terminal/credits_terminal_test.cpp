// The credits screen stays on the terminal after the program ends: its 25 rows, glyphs and
// colours, stand on the shell's normal screen above the prompt.
#include <gtest/gtest.h>

#include "banner/stored_texts.h"
#include "terminal/terminal_fixture.h"

namespace tmux_test {
namespace {

TEST(CreditsInTerminal, TheLastCreditsScreenStaysAboveThePrompt) {
  ASSERT_TRUE(HaveTmux());
  TempDir dir;
  const std::string code_word = ToString(PlainText(kCreditsCodeWord));
  ScopedChdir here(dir.path());
  ScriptedHost host;
  const ProgramRun run = RunScripted({code_word}, host);
  ASSERT_EQ(run.exit_code, 0);
  ASSERT_TRUE(host.kept_screen());
  const ScreenSnapshot& last = host.final_screen();

  TmuxPane pane;
  pane.Start(ZempoCommand(dir.path(), {code_word}));
  // The credits take their real time on a terminal.
  ASSERT_EQ(pane.WaitForExit(static_cast<int>(host.clock_ms()) + 20000), 0) << pane.Screen();
  ExpectTerminalGivenBack(pane, "after the credits");

  const std::vector<PaneRow> rows = pane.Cells(100);
  size_t marker = rows.size();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (RowText(rows[i]).rfind("exit-1=0", 0) == 0) marker = i;
  }
  ASSERT_LT(marker, rows.size());
  ASSERT_GE(marker, static_cast<size_t>(kScreenRows));
  EXPECT_EQ(RowsDifference(rows, marker - kScreenRows, last, pane.palette()), "");
}

}  // namespace
}  // namespace tmux_test
