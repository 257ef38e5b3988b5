// A record's bytes reach the terminal only as glyphs. Fields that hold the control sequences a
// terminal obeys (set the title, clear the screen, reset, leave the alternate screen, hide the
// cursor, switch to line drawing, 8-bit CSI) must show as the code page 437 glyphs of their
// bytes and leave the terminal's title, screen and modes alone.
#include <gtest/gtest.h>

#include "support/isis_writer.h"
#include "terminal/terminal_fixture.h"

namespace tmux_test {
namespace {

TEST(HostileBytes, ControlSequencesInFieldsShowAsGlyphsAndChangeNothing) {
  ASSERT_TRUE(HaveTmux());
  TempDir dir;
  IsisFixture fx;
  AddRecord(fx, RecordSpec{.mfn = 1,
                           .fields = {
                               {.tag = 10, .text = "\x1b]0;PWNED\x1b\\ title"},
                               {.tag = 20, .text = "\x1b[2J\x1b[H clear"},
                               {.tag = 30, .text = "\x1b" "c reset"},
                               {.tag = 40, .text = "\x9b" "31m\x9b" "2J eight-bit"},
                               {.tag = 50, .text = "\x1b[?1049l\x1b[?25l modes"},
                               {.tag = 60, .text = "\x0elqqk\x0f shift"},
                               {.tag = 70, .text = "\x1bPq\x1b\\ device"},
                           }});
  AddRecord(fx, RecordSpec{.mfn = 2, .fields = {{.tag = 10, .text = "calm"}}});
  const std::string database = WriteFixture(fx, dir.path(), "HOSTILE");
  const ScriptedRun expected = RunOnScriptedHost(dir.path(), {database}, {CharKey('X')});
  ASSERT_EQ(expected.exit_code, 0);
  // The fixture is what it should be: the video memory holds the bytes themselves.
  ASSERT_NE(expected.screens[0].Row(2).find("\u2190]0;PWNED\u2190\\ title"), std::string::npos)
      << expected.screens[0].Row(2);

  TmuxPane pane;
  const std::string title = pane.Query("#{pane_title}");
  ASSERT_NE(title, "PWNED");
  pane.Start(ZempoCommand(dir.path(), {database}));
  EXPECT_EQ(WaitForScreen(pane, expected.screens[0]), "");
  EXPECT_EQ(pane.Query("#{pane_title}"), title);
  EXPECT_EQ(pane.Query("#{alternate_on}"), "1");
  pane.Type("X");
  EXPECT_EQ(pane.WaitForExit(), 0);
  EXPECT_EQ(pane.Query("#{pane_title}"), title);
  ExpectTerminalGivenBack(pane, "after the hostile record");
}

}  // namespace
}  // namespace tmux_test
