// Bad command lines and files that are no files: a first argument of 300 bytes, of bytes above
// 7Fh, of control bytes; a master or cross-reference file that is a directory, a FIFO or a
// link to /dev/zero; paths through a plain file or a missing directory; a second argument
// that is no number. Each ends with its DOS error number and the one-line report, with the
// user's screen untouched and a line on the standard error that a terminal shows as it is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../../fuzz/text_checks.h"
#include "app/main_block.h"
#include "dump/dump_run.h"
#include "platform/scripted_host.h"
#include "support/isis_writer.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace {

// dir/DB.MST and dir/DB.XRF, two records; the first argument that names them.
std::string GoodDatabase(const TempDir& dir) {
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{10, "um"}}});
  AddRecord(fx, {.mfn = 2, .fields = {{10, "dois"}}});
  WriteFixture(fx, dir.path(), "DB");
  return dir.path() + "\\DB";
}

struct ArgumentCase {
  const char* name;
  // Prepares the folder and gives the arguments.
  std::function<std::vector<std::string>(const TempDir&)> args;
  int exit_code;
  const char* report;  // the standard output
  const char* err_has;  // a piece the standard error must hold, or ""
};

std::vector<ArgumentCase> Cases() {
  const auto in = [](const TempDir& dir, const std::string& name) { return dir.path() + "\\" + name; };
  return {
      // Longer than any name a database has: a path that cannot be, as DOS says of a path too
      // long, before any file is looked at.
      {"a first argument of 300 bytes", [](const TempDir&) { return std::vector<std::string>{std::string(300, 'a')}; },
       3, "Runtime error 003 at 0002:0008.\n", "at most 255"},
      {"bytes above 7Fh", [in](const TempDir& d) { return std::vector<std::string>{in(d, "\xA0\xE9\xFF\x80")}; }, 2,
       "Runtime error 002 at 0002:0010.\n", "\\xA0\\xE9\\xFF\\x80.MST"},
      {"control bytes",
       [in](const TempDir& d) { return std::vector<std::string>{in(d, "ab\x1b]0;PWNED\x07\x1b[2J\x9b" "1m\r\ncd")}; }, 2,
       "Runtime error 002 at 0002:0010.\n", "ab\\x1B]0;PWNED\\x07\\x1B[2J\\x9B1m\\x0D\\x0Acd.MST"},
      {"bidirectional controls in a name are shown, not obeyed",
       [in](const TempDir& d) { return std::vector<std::string>{in(d, "ab\xE2\x80\xAE" "cd\xE2\x81\xA6")}; }, 2,
       "Runtime error 002 at 0002:0010.\n", "ab\\xE2\\x80\\xAEcd\\xE2\\x81\\xA6.MST"},
      {"UTF-8 in a name stays readable", [in](const TempDir& d) { return std::vector<std::string>{in(d, "cole\xc3\xa7\xc3\xa3o")}; },
       2, "Runtime error 002 at 0002:0010.\n", "cole\xc3\xa7\xc3\xa3o.MST: no such file"},
      {"a master file that is a directory",
       [](const TempDir& d) {
         std::filesystem::create_directory(d.File("DB.MST"));
         d.Write("DB.XRF", std::string(512, '\0'));
         return std::vector<std::string>{d.path() + "\\DB"};
       },
       5, "Runtime error 005 at 0002:0010.\n", "DB.MST: access refused"},
      {"a master file that is a FIFO",
       [](const TempDir& d) {
         mkfifo(d.File("DB.MST").c_str(), 0600);
         d.Write("DB.XRF", std::string(512, '\0'));
         return std::vector<std::string>{d.path() + "\\DB"};
       },
       5, "Runtime error 005 at 0002:0010.\n", "DB.MST: access refused"},
      {"a master file that links to /dev/zero",
       [](const TempDir& d) {
         std::filesystem::create_symlink("/dev/zero", d.File("DB.MST"));
         d.Write("DB.XRF", std::string(512, '\0'));
         return std::vector<std::string>{d.path() + "\\DB"};
       },
       5, "Runtime error 005 at 0002:0010.\n", "DB.MST: access refused"},
      {"a cross-reference file that links to /dev/zero",
       [](const TempDir& d) {
         GoodDatabase(d);
         std::filesystem::remove(d.File("DB.XRF"));
         std::filesystem::create_symlink("/dev/zero", d.File("DB.XRF"));
         return std::vector<std::string>{d.path() + "\\DB"};
       },
       5, "Runtime error 005 at 0002:0018.\n", "DB.XRF: access refused"},
      {"a cross-reference file that is a directory",
       [](const TempDir& d) {
         GoodDatabase(d);
         std::filesystem::remove(d.File("DB.XRF"));
         std::filesystem::create_directory(d.File("DB.XRF"));
         return std::vector<std::string>{d.path() + "\\DB"};
       },
       5, "Runtime error 005 at 0002:0018.\n", ""},
      // A regular file whose every read fails, as a bad sector's would.
      {"a cross-reference file that cannot be read",
       [](const TempDir& d) {
         GoodDatabase(d);
         std::filesystem::remove(d.File("DB.XRF"));
         std::filesystem::create_symlink("/proc/self/mem", d.File("DB.XRF"));
         return std::vector<std::string>{d.path() + "\\DB"};
       },
       100, "Runtime error 100 at 0002:0048.\n", "DB.XRF: input/output error"},
      {"a first argument that ends in the separator", [](const TempDir& d) { return std::vector<std::string>{d.path() + "\\"}; },
       2, "Runtime error 002 at 0002:0010.\n", ".MST: no such file"},
      {"a path through a plain file",
       [](const TempDir& d) {
         d.Write("plain.txt", "x");
         return std::vector<std::string>{d.path() + "/plain.txt\\DB"};
       },
       3, "Runtime error 003 at 0002:0010.\n", "DB.MST: a part of the path is a file, not a directory"},
      // Causes the DOS number alone would misname.
      {"a master file that is a loop of symbolic links",
       [](const TempDir& d) {
         std::filesystem::create_symlink(d.File("DB.MST"), d.File("DB.MST"));
         return std::vector<std::string>{d.path() + "\\DB"};
       },
       3, "Runtime error 003 at 0002:0010.\n", "DB.MST: too many levels of symbolic links"},
      {"a directory that is a loop of symbolic links",
       [](const TempDir& d) {
         std::filesystem::create_symlink(d.File("a"), d.File("b"));
         std::filesystem::create_symlink(d.File("b"), d.File("a"));
         return std::vector<std::string>{d.path() + "/a\\DB"};
       },
       3, "Runtime error 003 at 0002:0010.\n", "DB.MST: too many levels of symbolic links"},
      {"a missing directory", [](const TempDir& d) { return std::vector<std::string>{d.path() + "/nowhere\\DB"}; }, 3,
       "Runtime error 003 at 0002:0010.\n", "no such directory"},
  };
}

TEST(CommandLine, BadArgumentsAndFilesEndWithTheirErrorAndLeaveTheScreen) {
  for (const ArgumentCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::vector<std::string> args = c.args(dir);
    ScriptedHost host;
    host.SetStartScreen({"user@host:~$ zempo"}, 0x07, 2, 1);
    const ProgramRun run = RunScripted(args, host);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out, c.report);
    EXPECT_EQ(fuzz::CheckTerminalSafe(run.err), "") << run.err;
    EXPECT_NE(run.err.find(c.err_has), std::string::npos) << run.err;
    EXPECT_EQ(host.keys_read(), 0u);
    EXPECT_EQ(host.final_screen().Row(1).rfind("user@host:~$ zempo", 0), 0u);
  }
}

// A name of more than 255 bytes is refused by both programs before any file is opened, also
// when its first 255 bytes name a database; 255 bytes, or 255 and a ".MST", open it.
TEST(CommandLine, NamesLongerThan255BytesAreRefusedNotCut) {
  TempDir dir;
  // dir/BBB...B, exactly 255 bytes.
  const std::string stem = dir.path() + "/" + std::string(255 - dir.path().size() - 1, 'B');
  ASSERT_EQ(stem.size(), 255u);
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{10, "um"}}});
  WriteFixture(fx, dir.path(), stem.substr(dir.path().size() + 1));
  struct Case {
    std::string argument;
    bool opens;
  } cases[] = {
      {stem, true},
      {stem + ".MST", true},
      {stem + ".xrf", true},
      {stem + "B", false},
      {stem + "B.MST", false},
      {stem + "/../" + stem.substr(dir.path().size() + 1), false},
      {stem + std::string(4000, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument.size());
    ScriptedHost host(TypedKeys("X"));
    host.SetStartScreen({"user@host:~$ zempo"}, 0x07, 2, 1);
    const ProgramRun run = RunScripted({c.argument}, host);
    std::string listing;
    OutputBuffer out;
    OpenOutputToText(&out, &listing);
    std::ostringstream dump_err;
    const int dump_code = RunDump({c.argument}, out, dump_err);
    if (c.opens) {
      EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
      EXPECT_EQ(host.keys_read(), 1u);
      EXPECT_EQ(dump_code, 0) << dump_err.str();
      EXPECT_NE(listing.find("um"), std::string::npos) << listing;
    } else {
      EXPECT_EQ(run.exit_code, 3);
      EXPECT_EQ(run.out, "Runtime error 003 at 0002:0008.\n");
      EXPECT_EQ(run.err, "zempo: the database name is " + std::to_string(c.argument.size() - (c.argument.ends_with(".MST") ? 4 : 0)) +
                             " bytes long; a name may have at most 255\n");
      EXPECT_EQ(host.keys_read(), 0u);
      EXPECT_EQ(host.final_screen().Row(1).rfind("user@host:~$ zempo", 0), 0u);
      const DatabaseHandle& db = Main().Db;
      EXPECT_EQ(db.MstFile.counters.opens + db.XrfFile.counters.opens, 0);
      EXPECT_STREQ(db.MstFile.path, "");
      EXPECT_EQ(dump_code, 3);
      EXPECT_EQ(listing, "");
      EXPECT_NE(dump_err.str().find("zempo-dump: the database name is"), std::string::npos) << dump_err.str();
    }
  }
}

// A second argument that is no number starts at MFN 1, whatever its bytes.
TEST(CommandLine, UnusableStartMfnsStartAtOne) {
  TempDir dir;
  const std::string database = GoodDatabase(dir);
  for (const std::string& start : {std::string(300, '9'), std::string("\x1b[2J"), std::string("\xff\xfe"),
                                   std::string("$FFFFFFFFF"), std::string("-2147483649"), std::string(" \t5")}) {
    SCOPED_TRACE(start);
    ScriptedHost host(TypedKeys("X"));
    host.RecordScreens(true);
    const ProgramRun run = RunScripted({database, start}, host);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    ASSERT_EQ(host.screens_at_keys().size(), 1u);
    EXPECT_EQ(host.screens_at_keys()[0].Text(1, 1, 8), "MFN : 1.");
  }
}

// A long argument that is refused is named in its error by its start and its size, not echoed
// whole: the line stays a line.
TEST(CommandLine, ALongRefusedArgumentIsCutInItsError) {
  TempDir dir;
  const std::string database = GoodDatabase(dir);
  const std::string long_text = std::string(10000, 'x') + "\x1b[2J";
  const std::string excerpt = std::string(64, 'x') + "... (10004 bytes)";
  struct Case {
    std::vector<std::string> args;
    std::string start;  // of the error line, then the excerpt
  };
  const Case cases[] = {
      {{"-e", long_text, database}, "zempo-dump: encoding '"},
      {{"--tags", long_text, database}, "zempo-dump: --tags: '"},
      {{"--tags", "245," + long_text, database}, "zempo-dump: --tags: '"},
      {{"-f", long_text, database}, "zempo-dump: unknown format '"},
      {{"--jobs", long_text, database}, "zempo-dump: --jobs needs a number from 1 to "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::string listing;
    OutputBuffer out;
    OpenOutputToText(&out, &listing);
    std::ostringstream err;
    EXPECT_EQ(RunDump(c.args, out, err), 1);
    const std::string line = err.str().substr(0, err.str().find('\n'));
    EXPECT_EQ(line.rfind(c.start, 0), 0u) << line.substr(0, 200);
    EXPECT_NE(line.find(excerpt), std::string::npos) << line.substr(0, 200);
    EXPECT_LT(line.size(), 400u);
  }
  ScriptedHost host;
  const ProgramRun run = RunScripted({"-c", long_text, database}, host);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "zempo: code page \"" + excerpt + "\": unknown character set\n");
}

}  // namespace
