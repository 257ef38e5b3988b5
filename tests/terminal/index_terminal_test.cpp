// The search by the inverted file on a real terminal (tmux), each key as the terminal sends
// it. After every key the pane shows exactly what the same keys give on the scripted host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/terminal_fixture.h"

namespace tmux_test {
namespace {

struct PressedKey {
  std::string tmux;  // a tmux key name, or text typed literally when `typed`
  bool typed;
  KeyEvent pc;
};

PressedKey Named(const std::string& name, KeyEvent pc) { return PressedKey{name, false, pc}; }
PressedKey Typed(char c) { return PressedKey{std::string(1, c), true, CharKey(static_cast<uint8_t>(c))}; }

// The dictionary of the inverted file: "I", a prefix typed, a term chosen, its records with
// F3, the help window's line, the window opened and closed again, the end.
std::vector<PressedKey> Walk() {
  std::vector<PressedKey> walk = {Typed('I')};
  for (char c : std::string("sao p")) walk.push_back(Typed(c));
  walk.push_back(Named("Down", ScanKey(80)));
  walk.push_back(Named("Down", ScanKey(80)));   // SAO PAULO :
  walk.push_back(Named("Enter", CharKey(13)));  // its first record
  walk.push_back(Named("F3", ScanKey(61)));     // the next ones
  walk.push_back(Named("F3", ScanKey(61)));
  walk.push_back(Named("F1", ScanKey(59)));     // help: "registro 3 de 88"
  walk.push_back(Typed('z'));                   // closes it
  walk.push_back(Typed('i'));
  walk.push_back(Named("BSpace", CharKey(8)));
  walk.push_back(Named("PPage", ScanKey(73)));
  walk.push_back(Named("NPage", ScanKey(81)));
  walk.push_back(Named("Up", ScanKey(72)));
  walk.push_back(Named("Escape", CharKey(27)));
  walk.push_back(Typed('q'));                   // the end
  return walk;
}

TEST(IndexSearchInTerminal, ThePaneShowsTheVideoMemoryAfterEveryKeyOfTheDictionary) {
  ASSERT_TRUE(HaveTmux());
  TempDir dir;
  const std::string database = TestDataPath("abcd/marc/marc");
  const std::vector<PressedKey> walk = Walk();
  std::vector<KeyEvent> keys;
  for (const PressedKey& key : walk) keys.push_back(key.pc);
  const ScriptedRun expected = RunOnScriptedHost(dir.path(), {database}, keys);
  ASSERT_EQ(expected.exit_code, 0);
  ASSERT_EQ(expected.screens.size(), walk.size() + 1);

  TmuxPane pane("xterm-256color");
  pane.Command("cd " + Quote(dir.path()) + " && echo the-shell-before");
  ASSERT_TRUE(pane.WaitForText("the-shell-before"));
  pane.Command(ZempoCommand(dir.path(), {database}) + "; echo \"exit\"\"=$?\"");
  for (size_t k = 0; k < walk.size(); ++k) {
    const std::string difference = WaitForScreen(pane, expected.screens[k]);
    ASSERT_EQ(difference, "") << "before key " << k << " (" << walk[k].tmux << ")";
    if (walk[k].typed) {
      pane.Type(walk[k].tmux);
    } else {
      pane.Press(walk[k].tmux);
    }
  }
  ASSERT_TRUE(pane.WaitForText("exit=0")) << pane.Screen();
  ExpectTerminalGivenBack(pane, "xterm-256color");
}

}  // namespace
}  // namespace tmux_test
