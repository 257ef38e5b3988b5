// The browser's added keys on a real terminal (tmux): scrolling, stepping, the search dialog,
// F3, the help window and q, each key as the terminal sends it. After every key the pane shows
// exactly what the same keys give on the scripted host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/terminal_fixture.h"

namespace tmux_test {
namespace {

std::vector<PressedKey> Walk() {
  std::vector<PressedKey> walk = {
      Named("Home", ScanKey(71)),       // MFN 1 from its first row
      Named("Down", ScanKey(80)),
      Named("NPage", ScanKey(81)),
      Named("PPage", ScanKey(73)),
      Named("Up", ScanKey(72)),
      Named("End", ScanKey(79)),        // the listed screen
      Named("Right", ScanKey(77)),      // MFN 2
      Named("C-End", ScanKey(117)),     // the last record
      Named("Right", ScanKey(77)),      // the bell; it stays
      Named("C-Home", ScanKey(119)),    // MFN 1
      Typed('/'),                       // the search dialog
  };
  for (char c : std::string("Brasiliense")) walk.push_back(Typed(c));
  walk.push_back(Named("Enter", CharKey(13)));  // the first record after MFN 1 that holds it
  walk.push_back(Named("F3", ScanKey(61)));     // the next one
  walk.push_back(Named("F1", ScanKey(59)));     // help
  walk.push_back(Typed('z'));                   // closes it
  walk.push_back(Typed('?'));                   // help again
  walk.push_back(Named("Escape", CharKey(27)));
  walk.push_back(Typed('q'));                   // the end
  return walk;
}

TEST(BrowseKeysInTerminal, ThePaneShowsTheVideoMemoryAfterEveryAddedKey) {
  ASSERT_TRUE(HaveTmux());
  ExpectEveryScreenOfTheWalk(TestDataPath("abcd/marc/marc"), Walk());
}

}  // namespace
}  // namespace tmux_test
