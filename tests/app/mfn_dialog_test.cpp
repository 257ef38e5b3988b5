// The N key: the dialog that asks for an MFN, run through the whole program.
#include <gtest/gtest.h>

#include "app/app_fixture.h"

namespace {

const Script kF2{ScanKey(scan::kF2)};
const Script kN = TypedKeys("N");

struct DialogCase {
  const char* name;
  int records;        // NextMfn is one more
  std::string start;  // starting MFN
  Script keys;        // after which one more key is read; the MFN shown then is checked
  int shown;          // 0: the program ended instead
};

TEST(MfnDialog, TypedMfnsAndTheirEffects) {
  const DialogCase cases[] = {
      {"first use typing 25", 40, "1", Keys({kN, Typed("25"), kEnter}), 25},
      {"first use Enter at once", 40, "7", Keys({kN, kEnter}), 7},
      {"first use Esc", 40, "7", Keys({kN, kEsc}), 7},
      {"later use types over the earlier text", 40, "1", Keys({kN, Typed("25"), kEnter, kN, Typed("3"), kEnter}), 35},
      {"Esc brings back the earlier text", 40, "1", Keys({kN, Typed("25"), kEnter, Typed("A"), kN, Typed("9"), kEsc}), 25},
      {"F2 empties the text", 40, "4", Keys({kN, Typed("25"), kF2, kN, Typed("6"), kEnter}), 6},
      {"the last MFN", 11, "1", Keys({kN, Typed("11"), kEnter}), 11},
      {"NextMfn clamps to the last", 11, "1", Keys({kN, Typed("12"), kEnter}), 11},
      {"far past the end clamps", 11, "1", Keys({kN, Typed("500"), kEnter}), 11},
      {"hexadecimal", 40, "1", Keys({kN, Typed("$1A"), kEnter}), 26},
      {"trailing letter changes nothing", 40, "3", Keys({kN, Typed("25x"), kEnter}), 3},
      {"above 2147483647 changes nothing", 40, "3", Keys({kN, Typed("2147483648"), kEnter}), 3},
      {"twelve characters end the field", 40, "3", Keys({kN, Typed("000000000017")}), 17},
      {"zero ends the program", 40, "3", Keys({kN, Typed("0"), kEnter}), 0},
      {"a negative MFN ends the program", 40, "3", Keys({kN, Typed("-4"), kEnter}), 0},
  };
  TempDir dir;
  std::string dbs[41];
  for (const DialogCase& c : cases) {
    if (dbs[c.records].empty()) dbs[c.records] = NumberedDatabase(dir, c.records, "DB" + std::to_string(c.records));
    ScriptedHost host(c.keys);
    if (c.shown != 0) host.AddKeys(Typed("X"));
    host.RecordScreens(true);
    const ProgramRun run = RunScripted({dbs[c.records], c.start}, host);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(host.keys_left(), 0u) << c.name;
    if (c.shown == 0) continue;
    const ScreenSnapshot& last = host.screens_at_keys().back();
    const std::string line = "MFN : " + std::to_string(c.shown) + ". ";
    EXPECT_EQ(last.Text(1, 1, static_cast<int>(line.size())), line) << c.name;
  }
}

TEST(MfnDialog, DrawsItsWindowPromptAndField) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 40);
  ScriptedHost host(Keys({kN, Typed("4"), kEnter, Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({db}, host).exit_code, 0);
  const ScreenSnapshot& s = host.screens_at_keys()[2];  // waiting inside the field after "4"
  EXPECT_EQ(s.Text(18, 20, 31), "\u250C" + [] { std::string h; for (int i = 0; i < 29; ++i) h += "\u2500"; return h; }() + "\u2510");
  EXPECT_EQ(s.Text(19, 25, 21), "  Digite Numero MFN  ");
  EXPECT_EQ(s.Attribute(19, 25), 0x71);
  EXPECT_EQ(s.Attribute(19, 21), 0x17);
  EXPECT_EQ(s.Text(21, 30, 12), "4___________");
  EXPECT_EQ(s.Attribute(21, 30), 0x71);
  EXPECT_EQ(s.Attribute(24, 52), 0x07);  // no shadow
  EXPECT_EQ(s.cursor_row, 21);
  EXPECT_EQ(s.cursor_column, 31);
}

}  // namespace
