// The keys that the browser adds on keys without a meaning: after each of them, End or a key
// without meaning gives back exactly the specified screen; Left and Right stop at the ends;
// q leaves; the help window names every key.
#include <gtest/gtest.h>

#include "app/browse_keys_util.h"

namespace {

const std::string kBiblo = "abcd/biblo/biblo";

struct KeyCase {
  const char* name;
  Script keys;
};

TEST(BrowseKeys, EachNewKeyThenEndOrAKeyWithoutMeaningGivesTheSpecifiedScreen) {
  const KeyCase cases[] = {
      {"Home", kHome},
      {"Up", kUp},
      {"Down after Home", Keys({kHome, kDown})},
      {"PgUp", kPgUp},
      {"PgDn after Home", Keys({kHome, kPgDn})},
      {"End at the bottom", kEndKey},
      {"F1 and a key", Keys({kF1, Typed("k")})},
      {"? and an extended key", Keys({Typed("?"), kF1})},
      {"/ and Esc", Keys({Typed("/"), kEsc})},
      {"/ not found", Keys({Typed("/"), Typed("texto que nenhum registro tem\r")})},
      {"F3 without a last search, Esc", Keys({kF3, kEsc})},
      {"Left on the first record", kLeft},
      {"Ctrl-Home on the first record", kCtrlHome},
  };
  const std::string db = DosArg(TestDataPath(kBiblo));
  for (const Script& closing : {kEndKey, Typed("Z")}) {
    for (const KeyCase& c : cases) {
      ScriptedHost host(Keys({c.keys, closing, Typed("X")}));
      host.RecordScreens(true);
      const ProgramRun run = RunScripted({db, "1"}, host);
      ASSERT_EQ(run.exit_code, 0) << c.name << run.out << run.err;
      EXPECT_EQ(host.keys_left(), 0u) << c.name;
      const auto& screens = host.screens_at_keys();
      ASSERT_GE(screens.size(), 3u) << c.name;
      EXPECT_EQ(WholeScreen(screens.back()), WholeScreen(screens.front())) << c.name;
    }
  }
}

// The screen of a record reached by Left, Right, Ctrl-Home or Ctrl-End is the one the same
// record shows when browsing starts on it.
TEST(BrowseKeys, LeftRightCtrlHomeCtrlEndShowTheSpecifiedScreens) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 4);
  auto screen_of = [&](const std::string& start) {
    ScriptedHost host(Typed("X"));
    host.RecordScreens(true);
    RunScripted({db, start}, host);
    return WholeScreen(host.screens_at_keys().at(0));
  };
  struct Step {
    const char* name;
    Script key;
    int mfn;    // shown after the key
    int bells;  // rung so far
  };
  const Step steps[] = {
      {"Left on the first rings", kLeft, 1, 1},
      {"Right", kRight, 2, 1},
      {"Ctrl-End", kCtrlEnd, 4, 1},
      {"Right on the last rings", kRight, 4, 2},
      {"Left", kLeft, 3, 2},
      {"Ctrl-Home", kCtrlHome, 1, 2},
  };
  Script keys;
  for (const Step& s : steps) keys.insert(keys.end(), s.key.begin(), s.key.end());
  keys.push_back(CharKey('q'));
  ScriptedHost host(keys);
  host.RecordScreens(true);
  ResetRecordListings();
  const ProgramRun run = RunScripted({db, "1"}, host);
  const long listings = RecordListings();
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(host.keys_left(), 0u);  // q ended it
  const auto& screens = host.screens_at_keys();
  ASSERT_EQ(screens.size(), std::size(steps) + 1);
  for (size_t k = 0; k < std::size(steps); ++k) {
    EXPECT_EQ(WholeScreen(screens[k + 1]), screen_of(std::to_string(steps[k].mfn))) << steps[k].name;
  }
  EXPECT_EQ(host.bells(), 2);
  // One listing a record reached; the keys that rang read nothing.
  EXPECT_EQ(listings, 5);
}

// Enter on the last record and A on the first still end the program.
TEST(BrowseKeys, EnterAndAStillEndAtTheEnds) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 4);
  for (const KeyCase& c : {KeyCase{"Ctrl-End, Enter", Keys({kCtrlEnd, kEnter})},
                           KeyCase{"Ctrl-Home, A", Keys({kCtrlEnd, kCtrlHome, Typed("a")})}}) {
    ScriptedHost host(c.keys);
    const ProgramRun run = RunScripted({db, "2"}, host);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(host.keys_left(), 0u) << c.name;
    EXPECT_EQ(host.bells(), 0) << c.name;
  }
}

TEST(BrowseKeys, QLeavesLikeXButExtendedKeysWithItsCodeDoNot) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 4);
  for (const char* q : {"q", "Q"}) {
    ScriptedHost host(Keys({Typed(q), Typed("X")}));
    UserScreen(host, 4);
    const ProgramRun run = RunScripted({db, "2"}, host);
    EXPECT_EQ(run.exit_code, 0) << q;
    EXPECT_EQ(host.keys_left(), 1u) << q;  // the X was never needed
    EXPECT_EQ(host.final_screen().Text(1, 1, 15), "user@host:~$ ls") << q;
  }
  // Alt-F10 (scan code 113, "q") and PgDn (81, "Q") are keys of their own: neither leaves.
  ScriptedHost host(Keys({{ScanKey(113)}, kPgDn, Typed("X")}));
  ASSERT_EQ(RunScripted({db, "2"}, host).exit_code, 0);
  EXPECT_EQ(host.keys_left(), 0u);
}

TEST(BrowseKeys, HelpNamesEveryKeyAndAnyKeyClosesIt) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 4);
  for (const Script& open : {kF1, Typed("?")}) {
    ScriptedHost host(Keys({open, Typed("A"), Typed("X")}));
    host.RecordScreens(true);
    ASSERT_EQ(RunScripted({db, "2"}, host).exit_code, 0);
    const auto& screens = host.screens_at_keys();
    ASSERT_EQ(screens.size(), 3u);
    std::string window;
    for (int r = 1; r <= 25; ++r) window += screens[1].Row(r) + "\n";
    for (const char* named : {"Teclas do ZEMPORAL", "Enter", "A  F7", "Ctrl-Home", "Ctrl-End", "N  ",
                              "D  L", "PgUp  PgDn", "Home  End", "/  ", "F3", "F1  ?", "X  Q",
                              "\u2191  \u2193", "\u2192  \u2190", "F  P", "\u25BA no fim",
                              "Qualquer tecla fecha esta janela"}) {
      EXPECT_NE(window.find(named), std::string::npos) << named << "\n" << window;
    }
    // Every line stays inside the frame: its right side stands wherever its left side does.
    for (int r = 1; r <= 25; ++r) {
      if (screens[1].Text(r, 10, 1) != "\u2502") continue;
      EXPECT_EQ(screens[1].Text(r, 70, 1), "\u2502") << "row " << r << "\n" << window;
    }
    // The key that closed it did nothing else: the A did not step back.
    EXPECT_EQ(WholeScreen(screens[2]), WholeScreen(screens[0]));
  }
}

// The line on the standard error when the start MFN is past the last record.
TEST(BrowseKeys, AStartPastTheLastRecordSaysWhy) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 30);
  ScriptedHost host;
  const ProgramRun run = RunScripted({db, "99"}, host);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "zempo: MFN 99 is past the last record, 30\n");
  EXPECT_EQ(run.out, "");
  ScriptedHost inside(Typed("X"));
  EXPECT_EQ(RunScripted({db, "30"}, inside).err, "");
}

}  // namespace
