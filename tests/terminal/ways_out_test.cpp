// Every way out of a browse gives the user's terminal back before anything else: X, Ctrl-C,
// the signals, a run-time error in the middle of browsing. And the ways that never take the
// terminal: no argument (the usage text), an unusable TERM, redirected input and output.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "terminal/terminal_fixture.h"

namespace tmux_test {
namespace {

// The marc database with its cross-reference file cut to one block: MFN 128 and on cannot be
// read.
std::string TruncatedDatabase(const TempDir& dir) {
  const std::string base = CopyDatabase("abcd/marc/marc", dir, "cut");
  std::filesystem::resize_file(base + ".xrf", 512);
  return base;
}

void SignalZempo(const TempDir& dir, int signal_number) {
  std::ifstream in(dir.File("zempo.pid"));
  pid_t pid = 0;
  in >> pid;
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, signal_number), 0);
}

struct WayOut {
  const char* name;
  bool damaged_database;
  std::function<void(const TmuxPane&, const TempDir&)> leave;
  int exit_code;
  const char* report;  // what must show on the shell's screen afterwards, or ""
};

TEST(WaysOut, EveryWayOutGivesTheTerminalBackFirst) {
  ASSERT_TRUE(HaveTmux());
  const std::vector<WayOut> ways = {
      {"X", false, [](const TmuxPane& pane, const TempDir&) { pane.Type("X"); }, 0, ""},
      {"Ctrl-C", false, [](const TmuxPane& pane, const TempDir&) { pane.Press("C-c"); }, 255, ""},
      {"SIGTERM", false, [](const TmuxPane&, const TempDir& dir) { SignalZempo(dir, SIGTERM); }, 128 + SIGTERM, ""},
      {"SIGHUP", false, [](const TmuxPane&, const TempDir& dir) { SignalZempo(dir, SIGHUP); }, 128 + SIGHUP, ""},
      {"SIGINT", false, [](const TmuxPane&, const TempDir& dir) { SignalZempo(dir, SIGINT); }, 128 + SIGINT, ""},
      {"a run-time error while browsing", true,
       [](const TmuxPane& pane, const TempDir&) {
         pane.Press("Enter");  // MFN 127, the last of the one block
         ASSERT_TRUE(pane.WaitForText("127/298"));
         pane.Press("Enter");  // MFN 128: beyond the cross-reference file's end
       },
       100, "Runtime error 100 at "},
  };
  TmuxPane pane;
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    const std::vector<std::string> args =
        way.damaged_database ? std::vector<std::string>{TruncatedDatabase(dir), "126"}
                             : std::vector<std::string>{TestDataPath("abcd/marc/marc")};
    std::string zempo = Quote(ZempoPath());
    for (const std::string& arg : args) zempo += " " + Quote(arg);
    // Inside a non-interactive shell: an interactive bash whose child dies of SIGINT acts as if
    // it had been interrupted itself and drops the rest of the line.
    const std::string run = "cd " + Quote(dir.path()) + " && " + kSaveModes + " && echo the-shell-before && sh -c " +
                            Quote("echo $$ > zempo.pid; exec " + zempo) + "; code=$?; " + kCompareModes +
                            "; exit $code";
    pane.Start("sh -c " + Quote(run));
    ASSERT_TRUE(pane.WaitForText("Dados Base")) << pane.Screen();
    ASSERT_EQ(pane.Query("#{alternate_on}"), "1");
    way.leave(pane, dir);
    EXPECT_EQ(pane.WaitForExit(), way.exit_code) << pane.Screen();
    const std::string after = pane.Screen();
    EXPECT_NE(after.find("the-shell-before"), std::string::npos) << after;
    EXPECT_NE(after.find("modes-same"), std::string::npos) << after;
    EXPECT_EQ(after.find("Dados Base"), std::string::npos) << after;
    if (*way.report != '\0') {
      EXPECT_NE(after.find(way.report), std::string::npos) << after;
    }
    ExpectTerminalGivenBack(pane, way.name);
  }
}

// Where the terminal cannot serve as a screen: a clear line on the standard error, the
// run-time error report with 160 on the standard output, and the terminal left alone.
TEST(WaysOut, AnUnusableTermEndsWithAMessageAndCode160) {
  ASSERT_TRUE(HaveTmux());
  struct Case {
    const char* name;
    const char* environment;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"TERM unset", "env -u TERM", "TERM is not set"},
      {"TERM unknown", "env TERM=no-such-terminal-type", "unknown terminal type \"no-such-terminal-type\""},
      {"a terminal without cursor addressing", "env TERM=dumb", "cannot place the cursor"},
  };
  TmuxPane pane;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    pane.Start("cd " + Quote(dir.path()) + " && " + c.environment + " " + Quote(ZempoPath()) + " " +
               Quote(TestDataPath("abcd/marc/marc")) + " > out.txt 2> err.txt");
    EXPECT_EQ(pane.WaitForExit(), 160) << pane.Screen();
    EXPECT_EQ(ReadFileBytes(dir.File("out.txt")), "Runtime error 160 at 0008:0010.\n");
    EXPECT_NE(ReadFileBytes(dir.File("err.txt")).find(c.says), std::string::npos) << ReadFileBytes(dir.File("err.txt"));
    ExpectTerminalGivenBack(pane, c.name);
  }
}

// The usage text is plain lines on the standard output, line ends as LF, glyphs as UTF-8;
// redirected input and output do not keep zempo from browsing on the terminal, and a run-time
// error's report still goes to the real standard output.
TEST(WaysOut, PlainOutputAndRedirectionsLeaveTheTerminalToTheBrowser) {
  ASSERT_TRUE(HaveTmux());
  TempDir dir;
  ScriptedHost usage_host;
  const ProgramRun usage = RunScripted({}, usage_host);
  ASSERT_EQ(usage.exit_code, 1);
  // CR LF becomes LF; every other byte its glyph.
  std::string usage_text;
  for (char c : usage_host.plain_text()) {
    if (c == '\n') {
      usage_text += '\n';
    } else if (c != '\r') {
      AppendUtf8(usage_text, kCp437Glyph[static_cast<uint8_t>(c)]);
    }
  }
  ASSERT_NE(usage_text.find("Sintaxe: ZEMpo caminho\\nome-base [MFNinicial]\n"), std::string::npos);

  TmuxPane pane;
  pane.Start(ZempoCommand(dir.path(), {}, "> usage.txt"));
  EXPECT_EQ(pane.WaitForExit(), 1);
  EXPECT_EQ(ReadFileBytes(dir.File("usage.txt")), usage_text);

  pane.Start(ZempoCommand(dir.path(), {}));
  EXPECT_EQ(pane.WaitForExit(), 1);
  EXPECT_NE(pane.Screen().find("Sintaxe: ZEMpo caminho\\nome-base [MFNinicial]"), std::string::npos)
      << pane.Screen();

  pane.Start(ZempoCommand(dir.path(), {TestDataPath("abcd/marc/marc")}, "< /dev/null > browse.txt"));
  ASSERT_TRUE(pane.WaitForText("1/298")) << pane.Screen();
  EXPECT_EQ(pane.Query("#{alternate_on}"), "1");
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitForText("2/298")) << pane.Screen();
  pane.Type("x");
  EXPECT_EQ(pane.WaitForExit(), 0);
  EXPECT_EQ(ReadFileBytes(dir.File("browse.txt")), "");

  pane.Start(ZempoCommand(dir.path(), {TruncatedDatabase(dir), "127"}, "> error.txt"));
  ASSERT_TRUE(pane.WaitForText("127/298")) << pane.Screen();
  pane.Press("Enter");
  EXPECT_EQ(pane.WaitForExit(), 100);
  EXPECT_EQ(ReadFileBytes(dir.File("error.txt")).rfind("Runtime error 100 at ", 0), 0u)
      << ReadFileBytes(dir.File("error.txt"));
  ExpectTerminalGivenBack(pane, "after the error");
}

}  // namespace
}  // namespace tmux_test
