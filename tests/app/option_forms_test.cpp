// Both programs' command lines as getopt_long reads them: the forms accepted (each compared
// with the same request in its plainest form) and the forms refused, with getopt's message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "dump/dump_run.h"

namespace {

struct DumpRun {
  int code;
  std::string out;
  std::string err;
};

DumpRun Dump(const std::vector<std::string>& args) {
  std::string text;
  OutputBuffer out;
  OpenOutputToText(&out, &text);
  std::ostringstream err;
  const int code = RunDump(args, out, err);
  return DumpRun{code, text, err.str()};
}

TEST(OptionForms, ZempoDumpAcceptsEveryConventionalForm) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 5);
  const std::string jsonl_2_3 = Dump({"--format", "jsonl", "--active-only", "--jobs", "1", db, "2", "3"}).out;
  ASSERT_NE(jsonl_2_3.find("\"mfn\":3"), std::string::npos) << jsonl_2_3;
  ASSERT_EQ(jsonl_2_3.find("\"mfn\":4"), std::string::npos) << jsonl_2_3;
  const std::vector<std::vector<std::string>> same = {
      {"-fjsonl", "-a", "-j1", db, "2", "3"},
      {"-af", "jsonl", db, "2", "3"},
      {"-afjsonl", "-j1", db, "2", "3"},
      {"-j", "1", "-afjsonl", db, "2", "3"},
      {"--format=jsonl", "--active-only", "--jobs=1", db, "2", "3"},
      {"--form=jsonl", "--act", "--j", "1", db, "2", "3"},  // unambiguous abbreviations
      {db, "2", "--format", "jsonl", "3", "-a"},             // options anywhere
      {"-f", "jsonl", "--", db, "2", "3"},
  };
  for (const std::vector<std::string>& args : same) {
    const DumpRun run = Dump(args);
    EXPECT_EQ(run.code, 0) << ::testing::PrintToString(args) << run.err;
    EXPECT_EQ(run.out, jsonl_2_3) << ::testing::PrintToString(args);
    EXPECT_EQ(run.err, "");
  }
  // A negative number is an operand, also where an option takes it as its value.
  EXPECT_EQ(Dump({"-fjsonl", db, "-3", "3"}).out, Dump({"-fjsonl", db, "1", "3"}).out);
  EXPECT_EQ(Dump({"-fjsonl", db, "-2147483648", "-1"}).out, "");
  const DumpRun version = Dump({"-V"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "zempo-dump (ZEMPORAL) " ZEMPORAL_VERSION "\n");
  EXPECT_EQ(Dump({"--vers"}).out, version.out);
  EXPECT_EQ(Dump({"-h"}).out, Dump({"--help"}).out);
  EXPECT_NE(Dump({"--he"}).out.find("Usage: zempo-dump"), std::string::npos);
}

TEST(OptionForms, ZempoDumpRefusesWithGetoptsMessage) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 2);
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the first line on the standard error
  } cases[] = {
      {{"-x", db}, "zempo-dump: invalid option -- 'x'"},
      {{"-ax", db}, "zempo-dump: invalid option -- 'x'"},
      {{"--bogus", db}, "zempo-dump: unrecognized option '--bogus'"},
      {{"--fo", "jsonl", db}, "zempo-dump: option '--fo' is ambiguous; possibilities: '--format' '--force'"},
      {{"--f=jsonl", db}, "zempo-dump: option '--f=jsonl' is ambiguous; possibilities: '--format' '--force' '--fst'"},
      {{"--bogus=1", db}, "zempo-dump: unrecognized option '--bogus=1'"},
      {{db, "-j"}, "zempo-dump: option requires an argument -- 'j'"},
      {{db, "--jobs"}, "zempo-dump: option '--jobs' requires an argument"},
      {{"--help=yes"}, "zempo-dump: option '--help' doesn't allow an argument"},
      {{"--active-only=1", db}, "zempo-dump: option '--active-only' doesn't allow an argument"},
      {{"--\x1b]0;owned\x07", db}, "zempo-dump: unrecognized option '--\\x1B]0;owned\\x07'"},
      {{"-fxml", db}, "zempo-dump: unknown format 'xml' (listing, jsonl, iso2709, marc21, marcxml or mij)"},
      {{"-j0", db}, "zempo-dump: --jobs needs a number from 1 to 64, not '0'"},
      {{"--jobs", "-3", db}, "zempo-dump: --jobs needs a number from 1 to 64, not '-3'"},
      {{"-aj1fjsonl", db}, "zempo-dump: --jobs needs a number from 1 to 64, not '1fjsonl'"},  // all the rest
      {{"--", "-x", "1", "2", "3"}, "zempo-dump: too many arguments"},
      {{}, "zempo-dump: no database named"},
      {{"--"}, "zempo-dump: no database named"},
  };
  for (const Case& c : cases) {
    const DumpRun run = Dump(c.args);
    EXPECT_EQ(run.code, 1) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message + "\nTry 'zempo-dump --help' for more information.\n")
        << ::testing::PrintToString(c.args);
  }
  // After "--" a leading "-" is a database name like any other.
  const DumpRun dashed = Dump({"--", "-x"});
  EXPECT_EQ(dashed.code, 2);
  EXPECT_NE(dashed.err.find("-x.MST: no such file"), std::string::npos) << dashed.err;
}

TEST(OptionForms, ZempoTakesOptionsAndRefusesWhatIsNone) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 30);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;      // exactly
    std::string output;   // found in what the console wrote
  } cases[] = {
      {{"-V"}, 0, "", "zempo (ZEMPORAL) " ZEMPORAL_VERSION "\r\n"},
      {{"--vers"}, 0, "", "zempo (ZEMPORAL) " ZEMPORAL_VERSION "\r\n"},
      {{"-h"}, 0, "", "Sintaxe: ZEMpo caminho\\nome-base [MFNinicial]\r\n"},
      {{"--he"}, 0, "", "Sintaxe: ZEMpo caminho\\nome-base [MFNinicial]\r\n"},
      {{"-hV"}, 0, "", "Sintaxe: ZEMpo caminho\\nome-base [MFNinicial]\r\n"},
      {{"--"}, 1, "", "Sintaxe: ZEMpo caminho\\nome-base [MFNinicial]\r\n"},
      {{"-x"}, 1, "zempo: invalid option -- 'x'\nTry 'zempo --help' for more information.\n", ""},
      {{"-x", db}, 1, "zempo: invalid option -- 'x'\nTry 'zempo --help' for more information.\n", ""},
      {{db, "--colours"}, 1, "zempo: unrecognized option '--colours'\nTry 'zempo --help' for more information.\n", ""},
      {{db, "--codepage"}, 1, "zempo: option '--codepage' requires an argument\nTry 'zempo --help' for more information.\n", ""},
      {{db, "-c"}, 1, "zempo: option requires an argument -- 'c'\nTry 'zempo --help' for more information.\n", ""},
      {{"-c", "klingon", db}, 1, "zempo: code page \"klingon\": unknown character set\n", ""},
      {{"--code=UTF-16", db}, 1, "zempo: code page \"UTF-16\": not a single-byte character set\n", ""},
      {{"-cIBM037", db}, 1, "zempo: code page \"IBM037\": its bytes below 80h are not ASCII\n", ""},
      {{"-c", "x\x1b[2J", db}, 1, "zempo: code page \"x\\x1B[2J\": unknown character set\n", ""},
      {{"-c", " ", db}, 1, "zempo: code page \" \": unknown character set\n", ""},
      {{"-c", "cp850//IGNORE", db}, 1, "zempo: code page \"cp850//IGNORE\": unknown character set\n", ""},
      {{"-c", "CP1252//TRANSLIT", db}, 1, "zempo: code page \"CP1252//TRANSLIT\": unknown character set\n", ""},
      {{"--version=1"}, 1, "zempo: option '--version' doesn't allow an argument\nTry 'zempo --help' for more information.\n", ""},
      {{"-\x9b" "2J"}, 1, "zempo: invalid option -- '\\x9B'\nTry 'zempo --help' for more information.\n", ""},
  };
  for (const Case& c : cases) {
    ScriptedHost host;
    const ProgramRun run = RunScripted(c.args, host);
    EXPECT_EQ(run.exit_code, c.code) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.err, c.err) << ::testing::PrintToString(c.args);
    if (c.output.empty()) {
      EXPECT_EQ(host.plain_text(), "") << ::testing::PrintToString(c.args);
    } else {
      EXPECT_NE(host.plain_text().find(c.output), std::string::npos) << ::testing::PrintToString(c.args);
    }
  }
  // A database named "-x" is reached after "--"; a negative start MFN is still a number.
  ScriptedHost missing;
  const ProgramRun dashed = RunScripted({"--", "-x"}, missing);
  EXPECT_EQ(dashed.exit_code, 2);
  EXPECT_NE(dashed.err.find("-x.MST: no such file"), std::string::npos) << dashed.err;
  for (const std::vector<std::string>& args : {std::vector<std::string>{db, "-3"}, {"--", db, "-3"}, {db, "--", "12"}}) {
    ScriptedHost host(Typed("X"));
    host.RecordScreens(true);
    ASSERT_EQ(RunScripted(args, host).exit_code, 0) << ::testing::PrintToString(args);
    const std::string expected = args.back() == "12" ? "MFN : 12." : "MFN : 1.";
    EXPECT_EQ(host.screens_at_keys().at(0).Text(1, 1, static_cast<int>(expected.size())), expected);
  }
}

}  // namespace
