// The built zempo-dump as a shell runs it: through a pipe that closes early, into a full
// disk, its help and version, a missing database; and both programs and both manual pages
// installed where they belong.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dump_test_util.h"
#include "support/isis_writer.h"

namespace {

const std::string kDump = ZEMPORAL_DUMP_PATH;

// The exit status of the first command of a pipeline, and its standard error.
struct PipeRun {
  int status;
  std::string out;
  std::string err;
};

PipeRun RunPipe(const std::string& dump_args, const std::string& rest, const TempDir& dir) {
  const std::string err = dir.File("stderr");
  const ShellResult shell = RunShell("bash -c " + ShellQuote(kDump + " " + dump_args + " 2>" + err + " " + rest +
                                                             "; echo \" ${PIPESTATUS[0]}\""));
  PipeRun run{-1, shell.out, ReadFileBytes(err)};
  const size_t mark = run.out.rfind(' ');
  if (mark != std::string::npos) {
    run.status = std::stoi(run.out.substr(mark + 1));
    run.out.erase(mark);
  }
  return run;
}

// Some megabytes of output, far more than a pipe holds.
std::string BigDatabase(const TempDir& dir) {
  IsisFixture fx;
  for (int32_t mfn = 1; mfn <= 20000; ++mfn) {
    AddRecord(fx, {.mfn = mfn, .fields = {{10, std::string(150, 'p')}, {20, "Andr\x82"}}});
  }
  return WriteFixture(fx, dir.path(), "BIG");
}

TEST(DumpProgram, AReaderThatGoesAwayEndsTheRunQuietly) {
  TempDir dir;
  const std::string big = BigDatabase(dir);
  for (const char* format : {"listing", "jsonl"}) {
    const PipeRun run = RunPipe(std::string("-f ") + format + " " + big, "| head -1", dir);
    EXPECT_EQ(run.status, 0) << format;
    EXPECT_EQ(run.err, "") << format;
    EXPECT_EQ(run.out, std::string(format) == "listing" ? "--- MFN 1 ativo\n"
                                                        : "{\"mfn\":1,\"status\":\"active\",\"leader_mfn\":1,\"fields\":[[10,\"" +
                                                              std::string(150, 'p') + "\"],[20,\"André\"]]}\n");
  }
  // The whole run, for comparison, writes every record.
  const PipeRun whole = RunPipe(big, "| grep -c '^--- MFN'", dir);
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.out, "20000\n");
}

TEST(DumpProgram, AFailedWriteIsRunTimeError101) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempDir dir;
  const std::string marc = TestDataPath("abcd/marc/marc");
  // abcd/marc has tags above 999, which ISO 2709 leaves out and the notes count: none of its
  // records reached the output, so no note speaks of them.
  const std::string big = BigDatabase(dir);
  for (const std::string& args : {big, "-f iso2709 " + marc, "-f iso2709 --verbose -j 1 " + marc}) {
    SCOPED_TRACE(args);
    const PipeRun run = RunPipe(args + " >/dev/full", "", dir);
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.err.rfind("Runtime error 101 at ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("zempo-dump: standard output: "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("left out"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("MFN"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("the notes of this run are not given") != std::string::npos, args != big);
  }
}

TEST(DumpProgram, HelpVersionAndAMissingDatabase) {
  TempDir dir;
  const PipeRun help = RunPipe("--help", "", dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--encoding=NAME"), std::string::npos) << help.out;
  const PipeRun version = RunPipe("--version", "", dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zempo-dump (ZEMPORAL) " ZEMPORAL_VERSION "\n");
  const PipeRun missing = RunPipe(dir.File("NONE"), "", dir);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err.rfind("Runtime error 002 at ", 0), 0u) << missing.err;
  const PipeRun usage = RunPipe("", "", dir);
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.out, "");
}

// The help and the version are output like any other: lost on a full disk, they are no success.
TEST(DumpProgram, HelpAndVersionToAFullDiskAreRunTimeError101) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempDir dir;
  const std::string err = dir.File("stderr");
  for (const std::string& program : {std::string(ZEMPORAL_ZEMPO_PATH), kDump}) {
    for (const char* option : {"--help", "--version", "-V", "-h"}) {
      const std::string name = program == kDump ? "zempo-dump" : "zempo";
      const ShellResult shell = RunShell(ShellQuote(program) + " " + option + " >/dev/full 2>" + ShellQuote(err));
      EXPECT_EQ(shell.status, 101) << name << " " << option;
      EXPECT_EQ(ReadFileBytes(err), "Runtime error 101 at 000A:0010.\n" + name +
                                        ": standard output: No space left on device\n")
          << name << " " << option;
      // The same to a pipe is written whole and ends with 0.
      const ShellResult piped = RunShell(ShellQuote(program) + " " + option + " 2>&1 | wc -c");
      EXPECT_EQ(piped.status, 0);
      EXPECT_GT(std::stoi(piped.out), 20) << name << " " << option;
    }
  }
  // A reader that goes away before the help is no failure of the export.
  const PipeRun gone = RunPipe("--help", "| true", dir);
  EXPECT_EQ(gone.status, 0);
  EXPECT_EQ(gone.err, "");
}

TEST(DumpProgram, InstallPutsBothProgramsAndBothPagesInPlace) {
  TempDir dir;
  const ShellResult install =
      RunShell("cmake --install " + ShellQuote(ZEMPORAL_BUILD_DIR) + " --prefix " + ShellQuote(dir.path()) + " 2>&1");
  ASSERT_EQ(install.status, 0) << install.out;
  for (const char* file : {"bin/zempo", "bin/zempo-dump", "share/man/man1/zempo.1", "share/man/man1/zempo-dump.1"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.File(file))) << file;
  }
  const ShellResult version = RunShell(ShellQuote(dir.File("bin/zempo-dump")) + " --version");
  EXPECT_EQ(version.out, "zempo-dump (ZEMPORAL) " ZEMPORAL_VERSION "\n");
  // The pages are well-formed for man(1), where man is at hand.
  const ShellResult man = RunShell("command -v man >/dev/null || exit 77; for p in " + ShellQuote(dir.File("share/man/man1")) +
                                   "/*.1; do MANWIDTH=80 man --warnings -l \"$p\" 2>&1 >/dev/null; done");
  if (man.status != 77) {
    EXPECT_EQ(man.out, "");
  }
}

}  // namespace
