// The dictionary window over an index rebuilt from the select table (zempo --fst): a base
// without an inverted file is searched by its own select table, F1 says which index is in use,
// a base without a select table by every word of its fields, and a select table that is none
// says so in one line while browsing goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/browse_keys_util.h"
#include "support/temp_dir.h"

namespace {

int32_t ShownMfn(const ScreenSnapshot& s) { return std::stoi(s.Text(25, 65, 8)); }

bool Shows(const ScreenSnapshot& s, const std::string& text) {
  for (int r = 1; r <= 24; ++r) {
    if (s.rows[static_cast<size_t>(r - 1)].find(text) != std::string::npos) return true;
  }
  return false;
}

// bases/users without its inverted file: the records, the select table and the tables.
struct UsersWithoutIndex {
  TempDir dir;
  UsersWithoutIndex() {
    const std::string from = TestDataPath("../bases/users/data/");
    for (const char* name : {"users.mst", "users.xrf", "users.fst", "isisuc.tab", "isisac.tab"}) {
      dir.Write(name, ReadFileBytes(from + name));
    }
  }
};

TEST(RebuiltIndexWindow, ABaseWithoutAnInvertedFileIsSearchedByItsSelectTable) {
  UsersWithoutIndex base;
  // "I", the prefix of a term its select table makes (NO_: field 30 with its prefix), Enter on
  // it; then F1, whose window a blank closes.
  ScriptedHost host(Keys({Typed("I"), Typed("no_reyes"), kEnter, kF1, Typed(" "), Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({"--fst", DosArg(base.dir.File("users")), "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  const ScreenSnapshot& typed = screens[1 + 8];
  EXPECT_EQ(typed.Text(7, 6, 16), "NO_REYES, JOSEFA");
  EXPECT_EQ(ShownMfn(screens[1 + 8 + 1]), 2);
  const ScreenSnapshot& help = screens[screens.size() - 2];
  EXPECT_TRUE(Shows(help, "Em uso: índice refeito de ")) << WholeScreen(help);
  EXPECT_TRUE(Shows(help, "users.fst"));
  EXPECT_TRUE(Shows(help, "Procura: índice \"NO_REYES, JOSEFA\""));
  EXPECT_EQ(host.bells(), 0);
}

TEST(RebuiltIndexWindow, ABaseWithoutASelectTableIsSearchedByEveryWord) {
  UsersWithoutIndex base;
  std::remove(base.dir.File("users.fst").c_str());
  ScriptedHost host(Keys({Typed("I"), Typed("josefa"), kEnter, kF1, Typed(" "), Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({"--fst", DosArg(base.dir.File("users")), "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  EXPECT_EQ(screens[1 + 6].Text(7, 6, 6), "JOSEFA");
  EXPECT_EQ(ShownMfn(screens[1 + 6 + 1]), 2);
  EXPECT_TRUE(Shows(screens[screens.size() - 2], "Em uso: índice refeito, toda palavra de todo campo"));
}

TEST(RebuiltIndexWindow, ASelectTableThatIsNoneSaysSoAndBrowsingGoesOn) {
  UsersWithoutIndex base;
  base.dir.Write("users.fst", "10 0 v10\n20 x v20\n");
  ScriptedHost host(Keys({Typed("I"), kEnter, Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({"--fst", DosArg(base.dir.File("users")), "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  EXPECT_TRUE(Shows(screens[1], "Tabela de seleçao: line 2: no technique")) << WholeScreen(screens[1]);
  EXPECT_EQ(ShownMfn(screens[2]), 2);
  EXPECT_EQ(host.bells(), 1);
}

TEST(RebuiltIndexWindow, WithoutTheOptionTheStoredIndexStaysInUse) {
  // bases/users with its stored index: F1 names it after the window has opened it.
  ScriptedHost host(Keys({Typed("I"), kEsc, kF1, Typed(" "), Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({DosArg(TestDataPath("../bases/users/data/users")), "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  EXPECT_TRUE(Shows(screens[screens.size() - 2], "Em uso: índice do arquivo invertido"));
}

}  // namespace
