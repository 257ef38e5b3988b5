// The search by the inverted file on a real terminal (tmux), each key as the terminal sends
// it. After every key the pane shows exactly what the same keys give on the scripted host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/terminal_fixture.h"

namespace tmux_test {
namespace {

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
  ExpectEveryScreenOfTheWalk(TestDataPath("abcd/marc/marc"), Walk());
}

}  // namespace
}  // namespace tmux_test
