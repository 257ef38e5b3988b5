// The two facts windows as the D and L keys and an empty database show them.
#include "present/facts_windows.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"

namespace {

// The screen while the program waits for the key after D (or L).
ScreenSnapshot WindowAfter(const std::string& db, const std::string& key, ScriptedHost& host) {
  host.AddKeys(Keys({Typed(key), Typed("X")}));
  host.RecordScreens(true);
  const ProgramRun run = RunScripted({db}, host);
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_GE(host.screens_at_keys().size(), 2u);
  return host.screens_at_keys().at(1);
}

TEST(FactsWindow, ShowsNameCountSizesAndDate) {
  TempDir dir;
  IsisFixture fx;
  for (int m = 1; m <= 11; ++m) AddRecord(fx, RecordSpec{.mfn = m, .fields = {{.tag = 1, .text = "x"}}});
  IsisFiles files = BuildFiles(fx);
  files.mst.resize(300 * 512, '\0');
  files.xrf += std::string(1000 - files.xrf.size(), '\0');  // a trailing part block is not counted
  const std::string db = DosArg(WriteFiles(files, dir.path(), "cds"));
  ScriptedHost host;
  host.SetFileStamp(FileStamp{1994, 3, 7, 16, 5, 42});
  const ScreenSnapshot s = WindowAfter(db, "D", host);
  EXPECT_EQ(s.Text(12, 7, 29), "Base de Dados : CDS          ");
  for (int c = 23; c <= 35; ++c) EXPECT_EQ(s.Attribute(12, c), 0x6E) << c;
  EXPECT_EQ(s.Text(14, 7, 52), "Numero Registros     : " + std::string(20, ' ') + "11 MFN(s)");
  EXPECT_EQ(s.Text(15, 7, 51), "Tamanho Arquivo MST  : " + std::string(16, ' ') + "153600 bytes");
  EXPECT_EQ(s.Text(16, 7, 51), "Tamanho Arquivo XRF  : " + std::string(19, ' ') + "512 bytes");
  EXPECT_EQ(s.Text(17, 7, 45), "Data ultima alteracao:   07/03/1994  16:05:42");
  EXPECT_EQ(s.Attribute(14, 51), 0x71);
  EXPECT_EQ(s.Attribute(14, 53), 0x17);
  // The frame, in colour 7, and the shadow to the lower right.
  EXPECT_EQ(s.Text(10, 5, 3), "\u250C\u2500\u2500");
  EXPECT_EQ(s.Text(20, 60, 1), "\u2518");
  EXPECT_EQ(s.Attribute(11, 61), 0x06);
  EXPECT_EQ(s.Attribute(22, 7), 0x06);
}

TEST(FactsWindow, DateThatCannotBeHadReadsAsZero) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 3, "ABCDEFGHIJKLMNO");
  ScriptedHost host;
  host.SetFileStamp(std::nullopt);
  const ScreenSnapshot s = WindowAfter(db, "d", host);
  EXPECT_EQ(s.Text(17, 32, 20), "00/00/1980  00:00:00");
  // A long name is written whole.
  EXPECT_EQ(s.Text(12, 23, 16), "ABCDEFGHIJKLMNO ");
}

TEST(FactsWindow, NamesTheBaseOfAPathAsPosixUsersTypeIt) {
  TempDir dir;
  NumberedDatabase(dir, 3, "CDS");
  const std::string& d = dir.path();
  // Either slash ends the directory; the name of either file opens its database.
  for (const std::string& argument : {d + "/CDS", d + "/CDS.mst", d + "/cds.MST", d + "/CDS.Xrf", DosArg(d + "/CDS"),
                                      d + "/./CDS.MST"}) {
    for (const char* key : {"D", "L"}) {
      ScriptedHost host;
      const ScreenSnapshot s = WindowAfter(argument, key, host);
      EXPECT_EQ(s.Text(12, 7, 29), "Base de Dados : CDS          ") << argument << " " << key;
    }
  }
}

TEST(FactsWindow, EmptyRealDatabaseShowsItAtOnceAndAnyKeyEnds) {
  ScriptedHost host(Typed("q"));
  host.RecordScreens(true);
  const ProgramRun run = RunScripted({DosArg(TestDataPath("abcd/dcdspace/dcdspace"))}, host);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  ASSERT_EQ(host.screens_at_keys().size(), 1u);
  const ScreenSnapshot& s = host.screens_at_keys()[0];
  EXPECT_EQ(s.Text(14, 32, 20), std::string(19, ' ') + "0");
  EXPECT_EQ(s.Text(12, 23, 13), "DCDSPACE     ");
  EXPECT_EQ(s.Text(15, 32, 20), std::string(17, ' ') + "512");
  // No record was shown and no menu line drawn over the blank screen.
  EXPECT_EQ(s.Row(25), std::string(80, ' '));
}

TEST(FactsWindow, OneBlockMasterFile) {
  TempDir dir;
  IsisFixture fx;
  AddRecord(fx, RecordSpec{.mfn = 1, .fields = {{.tag = 1, .text = "x"}}});
  const std::string db = DosArg(WriteFixture(fx, dir.path(), "DB"));
  ScriptedHost host;
  EXPECT_EQ(WindowAfter(db, "D", host).Text(15, 32, 20), std::string(17, ' ') + "512");
  ScriptedHost host2;
  EXPECT_EQ(WindowAfter(db, "L", host2).Text(15, 32, 20), std::string(19, ' ') + "1");
}

TEST(SpaceWindow, ShowsNextPlaceBlocksAdviceAndTime) {
  struct Case {
    int16_t offset;
    const char* shown;
  } cases[] = {{64, "3/64"}, {-2, "3/-2"}};
  for (const Case& c : cases) {
    TempDir dir;
    IsisFixture fx;
    AddRecord(fx, RecordSpec{.mfn = 1, .fields = {{.tag = 1, .text = "x"}}});
    fx.control = ControlRecord{0, 2, 3, c.offset, 0};
    const std::string db = DosArg(WriteFixture(fx, dir.path(), "DB"));
    ScriptedHost host;
    host.SetClock(TimeOfDay{8, 30, 0, 0});
    const ScreenSnapshot s = WindowAfter(db, "L", host);
    const std::string value(c.shown);
    EXPECT_EQ(s.Text(14, 7, 45), "Prox. Bloco/Offset  MST :" + std::string(20 - value.size(), ' ') + value);
    EXPECT_EQ(s.Text(15, 7, 26), "N\u00BA blocos existentes    : ");
    for (int r : {14, 15}) {
      EXPECT_EQ(s.Attribute(r, 31), 0x17) << r;
      EXPECT_EQ(s.Attribute(r, 32), 0x47) << r;
      EXPECT_EQ(s.Attribute(r, 51), 0x47) << r;
    }
    EXPECT_EQ(s.Text(17, 11, 44), "Se o arquivo MST esta' exageradamente grande");
    EXPECT_EQ(s.Text(18, 11, 42), "para o numero de MFN's, reorganize a base.");
    // Over the bottom frame row; the window took 28 steps of 1 ms to open.
    EXPECT_EQ(s.Text(20, 31, 15), "\u2500Sao: 08:30:00\u2500");
    EXPECT_EQ(s.Attribute(20, 32), 0x17);
  }
}

}  // namespace
