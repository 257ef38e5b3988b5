// The browse loop run as the whole program on the scripted host: keys in, screens out.
#include "app/browse.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "present/record_display.h"
#include "screen/colours.h"

namespace {

const std::string kMenu = " X - Sai     A - Anterior      N - N\u00BA MFN   D - Dados Base";

std::string Pad80(const std::string& utf8_text, int visible) {
  return utf8_text + std::string(static_cast<size_t>(80 - visible), ' ');
}

TEST(Browse, EnterStepsToTheNextRecordAndDrawsTheStatusFields) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 11);
  ScriptedHost host(Keys({kEnter, Typed("X")}));
  host.RecordScreens(true);
  const ProgramRun run = RunScripted({db, "7"}, host);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  ASSERT_EQ(host.screens_at_keys().size(), 2u);
  const ScreenSnapshot& first = host.screens_at_keys()[0];
  EXPECT_EQ(first.Text(1, 1, 9), "MFN : 7. ");
  EXPECT_EQ(first.Row(2), Pad80("  10: Registro 7.", 17));
  EXPECT_EQ(first.Text(25, 65, 16), "7/11            ");
  const ScreenSnapshot& second = host.screens_at_keys()[1];
  EXPECT_EQ(second.Text(1, 1, 8), "MFN : 8.");
  EXPECT_EQ(second.Text(3, 1, 17), "  20: Titulo 8.  ");
  EXPECT_EQ(second.Text(25, 65, 8), "8/11    ");
  // The menu line, the status word and the position, each in its colour.
  EXPECT_EQ(second.Text(25, 1, 64), Pad80(kMenu, 58).substr(0, 65));
  EXPECT_EQ(second.Text(1, 70, 7), "Ativo  ");
  for (int c = 1; c <= 64; ++c) EXPECT_EQ(second.Attribute(25, c), 0x71) << c;
  for (int c = 65; c <= 72; ++c) EXPECT_EQ(second.Attribute(25, c), 0x6E) << c;
  for (int c = 73; c <= 80; ++c) EXPECT_EQ(second.Attribute(25, c), 0x71) << c;
  for (int c = 70; c <= 76; ++c) EXPECT_EQ(second.Attribute(1, c), 0x8B) << c;
  // The listing keeps the console's attribute, taken from the user's screen at start.
  EXPECT_EQ(second.Attribute(1, 1), 0x07);
  EXPECT_EQ(second.cursor_row, 25);
  EXPECT_EQ(second.cursor_column, 79);
}

struct EndCase {
  const char* name;
  std::string start;
  Script keys;
};

TEST(Browse, EveryWayOutGivesTheUserScreenBack) {
  const EndCase cases[] = {
      {"enter on the last record", "11", kEnter},
      {"A on the first record", "1", Typed("A")},
      {"X", "5", Typed("X")},
      {"lower-case x", "5", Typed("x")},
      {"lower-case a on the first", "1", Typed("a")},
      {"start past the end", "12", {}},
      {"start far past the end", "$7FFFFFFF", {}},
  };
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 11);
  for (const EndCase& c : cases) {
    ScriptedHost host(c.keys);
    UserScreen(host, 4);
    const ProgramRun run = RunScripted({db, c.start}, host);
    EXPECT_EQ(run.exit_code, 0) << c.name;
    EXPECT_EQ(host.keys_left(), 0u) << c.name;
    const ScreenSnapshot& end = host.final_screen();
    EXPECT_EQ(end.Row(1), Pad80("user@host:~$ ls", 15)) << c.name;
    EXPECT_EQ(end.Row(3), Pad80("user@host:~$ zempo db", 21)) << c.name;
    EXPECT_EQ(end.Row(25), std::string(80, ' ')) << c.name;
    EXPECT_EQ(end.Attribute(25, 1), 0x07) << c.name;
    EXPECT_EQ(end.cursor_row, 4) << c.name;
    EXPECT_EQ(end.cursor_column, 1) << c.name;
  }
}

TEST(Browse, ControlRecordWithoutValidMfnsEndsAtOnce) {
  for (int32_t next : {0, -5}) {
    TempDir dir;
    IsisFixture fx;
    AddRecord(fx, RecordSpec{.mfn = 1, .fields = {{.tag = 1, .text = "x"}}});
    fx.control = ControlRecord{0, next, 1, 64, 0};
    const std::string db = DosArg(WriteFixture(fx, dir.path(), "DB"));
    ScriptedHost host;
    const ProgramRun run = RunScripted({db}, host);
    EXPECT_EQ(run.exit_code, 0) << next;
    EXPECT_EQ(host.keys_read(), 0u) << next;
  }
}

TEST(Browse, KeysWithoutMeaningReadAndShowTheRecordAgain) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 11);
  // F7 arrives as 0 (shown again) then 65 "A"; F10 as 0 then 68 "D"; Shift-F5 as 0 then 88 "X".
  ScriptedHost host(Keys({Typed("Z"), {ScanKey(scan::kF7)}, {ScanKey(scan::kF10)}, {ScanKey(scan::kShiftF5)}}));
  host.RecordScreens(true);
  const ProgramRun run = RunScripted({db, "5"}, host);
  ASSERT_EQ(run.exit_code, 0);
  const auto& screens = host.screens_at_keys();
  ASSERT_EQ(screens.size(), 4u);  // Z, F7, F10, Shift-F5: four reads of the host
  EXPECT_EQ(screens[1].Text(1, 1, 8), "MFN : 5.");  // after "Z"
  EXPECT_EQ(screens[2].Text(1, 1, 8), "MFN : 4.");  // after F7
  EXPECT_EQ(screens[3].Text(12, 7, 16), "Base de Dados : ");  // after F10: the facts window
  EXPECT_EQ(host.keys_left(), 0u);
}

TEST(Browse, FactsAndSpaceWindowsStayUntilTheNextKeyWithoutReading) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 11);
  ScriptedHost host(Keys({Typed("D"), Typed("D"), kEnter, Typed("L"), Typed("l"), Typed("D"), Typed("X")}));
  host.RecordScreens(true);
  // Three openings of 28 ms leave the first L at 09:59:59.98; the second opening passes 10:00.
  host.SetClock(TimeOfDay{9, 59, 59, 90});
  ResetRecordListings();
  const ProgramRun run = RunScripted({db, "3"}, host);
  ASSERT_EQ(run.exit_code, 0);
  // MFN 3 at the start, MFN 4 after Enter: nothing else is read.
  EXPECT_EQ(RecordListings(), 2);
  const auto& s = host.screens_at_keys();
  ASSERT_EQ(s.size(), 7u);
  EXPECT_EQ(s[1].Text(12, 7, 16), "Base de Dados : ");
  EXPECT_EQ(s[1].Text(1, 1, 8), "MFN : 3.");  // the record stays around the window
  EXPECT_EQ(s[3].Text(1, 1, 8), "MFN : 4.");
  EXPECT_EQ(s[3].Text(12, 7, 16), std::string(16, ' '));  // the window is gone
  EXPECT_EQ(s[4].Text(14, 7, 26), "Prox. Bloco/Offset  MST : ");
  // Each L tells the time anew, from the virtual clock that the windows' opening advances.
  EXPECT_EQ(s[4].Text(20, 32, 13), "Sao: 09:59:59");
  EXPECT_EQ(s[5].Text(20, 32, 13), "Sao: 10:00:00");
  EXPECT_EQ(s[5].Text(20, 32, 5), "Sao: ");
  EXPECT_EQ(s[6].Text(14, 7, 23), "Numero Registros     : ");
}

TEST(Browse, DeletedAndAbsentRecordsShowInativo) {
  TempDir dir;
  IsisFixture fx;
  AddRecord(fx, RecordSpec{.mfn = 1, .fields = {{.tag = 5, .text = "vivo"}}});
  AddRecord(fx, RecordSpec{.mfn = 2, .fields = {{.tag = 5, .text = "apagado"}}, .leader_status = 1});
  AddRecord(fx, RecordSpec{.mfn = 3, .fields = {{.tag = 5, .text = "removido"}}});
  SetPointer(fx, 3, -2048);
  AddRecord(fx, RecordSpec{.mfn = 5, .fields = {{.tag = 5, .text = "fim"}}});  // MFN 4 is absent
  const std::string db = DosArg(WriteFixture(fx, dir.path(), "DB"));
  ScriptedHost host(Keys({kEnter, kEnter, kEnter, kEnter, Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({db}, host).exit_code, 0);
  const auto& s = host.screens_at_keys();
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].Text(1, 70, 7), "Ativo  ");
  EXPECT_EQ(s[1].Text(1, 70, 7), "Inativo");
  EXPECT_EQ(s[1].Text(2, 1, 15), "  5: apagado.  ");
  for (int i : {2, 3}) {
    EXPECT_EQ(s[i].Text(1, 70, 7), "Inativo") << i;
    EXPECT_EQ(s[i].Text(1, 1, 69), std::string(69, ' ')) << i;
    EXPECT_EQ(s[i].Row(2), std::string(80, ' ')) << i;
  }
  EXPECT_EQ(s[4].Text(1, 70, 7), "Ativo  ");
}

TEST(Browse, PositionLongerThanSixteenShowsItsFirstSixteen) {
  TempDir dir;
  IsisFixture fx;
  for (int m = 1; m <= 10; ++m) AddRecord(fx, RecordSpec{.mfn = m, .fields = {{.tag = 1, .text = "x"}}});
  fx.control = ControlRecord{0, 2147483647, 2, 0, 0};
  const std::string db = DosArg(WriteFixture(fx, dir.path(), "DB"));
  ScriptedHost host(Typed("X"));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({db, "10"}, host).exit_code, 0);
  const ScreenSnapshot& s = host.screens_at_keys()[0];
  EXPECT_EQ(s.Text(25, 65, 16), "10/2147483646   ");
  EXPECT_EQ(s.Text(25, 1, 3), " X ");  // nothing wrapped round onto the menu line
}

TEST(Browse, EveryRealDatabaseStepsThroughItsRecords) {
  const char* databases[] = {"abcd/marc/marc", "abcd/biblo/biblo", "abcd/servers/servers",
                             "abcd/unicode/unicode", "abcd/users/users", "biblio-isis/winisis/bibl"};
  for (const char* name : databases) {
    ScriptedHost host;
    for (int i = 0; i < 400; ++i) host.AddKeys(kEnter);
    host.RecordScreens(true);
    const ProgramRun run = RunScripted({DosArg(TestDataPath(name))}, host);
    ASSERT_EQ(run.exit_code, 0) << name << run.out << run.err;
    const auto& s = host.screens_at_keys();
    ASSERT_FALSE(s.empty()) << name;
    for (size_t i = 0; i < s.size(); ++i) {
      const std::string status = s[i].Text(1, 70, 7);
      EXPECT_TRUE(status == "Ativo  " || status == "Inativo") << name << " " << i;
      const std::string position = s[i].Text(25, 65, 16);
      EXPECT_EQ(position.substr(0, position.find('/')), std::to_string(i + 1)) << name;
    }
  }
}

}  // namespace
