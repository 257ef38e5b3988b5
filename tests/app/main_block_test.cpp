// The main block: the starting MFN and the failures of opening as the user sees them.
#include "app/main_block.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"

namespace {

TEST(MainBlock, SecondArgumentStartsTheBrowsing) {
  struct Case {
    const char* start;
    int shown;
  } cases[] = {{"25", 25}, {"$19", 25}, {"-3", 1}, {"0", 1}, {"abc", 1}, {"12abc", 1}, {"", 1}};
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 30);
  for (const Case& c : cases) {
    ScriptedHost host(Typed("X"));
    host.RecordScreens(true);
    std::vector<std::string> args{db};
    if (*c.start != '\0') args.push_back(c.start);
    ASSERT_EQ(RunScripted(args, host).exit_code, 0) << c.start;
    const std::string line = "MFN : " + std::to_string(c.shown) + ".";
    EXPECT_EQ(host.screens_at_keys().at(0).Text(1, 1, static_cast<int>(line.size())), line) << c.start;
  }
}

TEST(MainBlock, FailuresOfOpeningReportTheirNumberAndCause) {
  TempDir dir;
  NumberedDatabase(dir, 3, "CDS");
  struct Case {
    std::string argument;
    int code;
    std::string cause;
  } cases[] = {
      {DosArg(dir.File("NADA")), 2, "NADA.MST: no such file"},
      {DosArg(dir.File("falta/CDS")), 3, "CDS.MST: no such directory"},
      {DosArg(dir.path()) + "\\", 2, ".MST: no such file"},
      {dir.path() + "\\cds", 0, ""},  // DOS names have no case
  };
  for (const Case& c : cases) {
    ScriptedHost host(Typed("X"));
    UserScreen(host);
    const ProgramRun run = RunScripted({c.argument}, host);
    EXPECT_EQ(run.exit_code, c.code) << c.argument;
    if (c.code == 0) continue;
    char report[40];
    std::snprintf(report, sizeof report, "Runtime error %03d at ", c.code);
    EXPECT_EQ(run.out.substr(0, 21), report) << c.argument;
    EXPECT_EQ(run.out.size(), 32u) << run.out;  // "Runtime error 002 at 0002:0010.\n"
    EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    // Both files are opened before anything is drawn: the user's screen stands as it was.
    EXPECT_EQ(host.final_screen().Text(1, 1, 15), "user@host:~$ ls");
  }
  // The cross-reference file is not looked for when the master file is missing.
  ScriptedHost host;
  const ProgramRun run = RunScripted({DosArg(dir.File("NADA"))}, host);
  EXPECT_EQ(run.err.find(".XRF"), std::string::npos) << run.err;
}

TEST(MainBlock, HelpAndVersion) {
  for (const char* flag : {"--help", "-h"}) {
    ScriptedHost host;
    EXPECT_EQ(RunScripted({flag}, host).exit_code, 0) << flag;
    const std::string text = host.plain_text();
    EXPECT_NE(text.find("Sintaxe: ZEMpo caminho\\nome-base [MFNinicial]\r\n"), std::string::npos);
    // After the usage line, every option and every key of the help window.
    for (const char* option : {"--codepage=NAME", "--help", "--version"}) {
      EXPECT_NE(text.find(option), std::string::npos) << flag << ": " << option;
    }
    EXPECT_NE(text.find("Teclas:"), std::string::npos);
    for (const char* key : {"Ctrl-Home", "PgUp  PgDn", "F3 ", "X  Q"}) EXPECT_NE(text.find(key), std::string::npos) << key;
  }
  // With no argument at all the banner and the usage line stay all there is.
  ScriptedHost bare;
  EXPECT_EQ(RunScripted({}, bare).exit_code, 1);
  EXPECT_NE(bare.plain_text().find("Sintaxe: ZEMpo"), std::string::npos);
  EXPECT_EQ(bare.plain_text().find("--codepage"), std::string::npos);
  EXPECT_EQ(bare.plain_text().find("Teclas"), std::string::npos);
  ScriptedHost host;
  EXPECT_EQ(RunScripted({"--version"}, host).exit_code, 0);
  EXPECT_EQ(host.plain_text(), "zempo (ZEMPORAL) " ZEMPORAL_VERSION "\r\n");
}

}  // namespace
