// Signals while zempo holds a real terminal (tmux): every signal that ends the program gives the
// terminal back first and the program still dies of it; a hang-up that the parent ignored stays
// ignored and the program ends with 161 when the terminal goes away; Ctrl-Z and SIGTSTP stop it
// with the terminal given back, and fg brings back the very screen it showed; and a record full of
// BEL bytes rings the terminal once a key.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/isis_writer.h"
#include "terminal/terminal_fixture.h"

namespace tmux_test {
namespace {

pid_t PidIn(const TempDir& dir) {
  pid_t pid = 0;
  for (int tries = 0; tries < 200 && pid == 0; ++tries) {
    std::ifstream in(dir.File("zempo.pid"));
    in >> pid;
    if (pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pid;
}

// The shell line that saves the modes, runs zempo (its pid in zempo.pid), says how it ended
// and whether the modes are the same again. Inside a non-interactive shell: an interactive bash
// whose child dies of SIGINT acts as if it had been interrupted itself.
std::string GuardedRun(const TempDir& dir, const std::string& database) {
  const std::string zempo = Quote(ZempoPath()) + " " + Quote(database);
  const std::string run = "cd " + Quote(dir.path()) + " && ulimit -c 0 && " + kSaveModes +
                          " && sh -c " + Quote("echo $$ > zempo.pid; exec " + zempo) + "; code=$?; " +
                          kCompareModes + "; exit $code";
  return "sh -c " + Quote(run);
}

// Each signal whose default action ends a process, sent while browsing.
TEST(SignalsInTerminal, EverySignalThatEndsTheProgramGivesTheTerminalBackAndStillEndsIt) {
  ASSERT_TRUE(HaveTmux());
  struct Case {
    const char* name;
    int number;
  };
  const std::vector<Case> cases = {
      {"USR1", SIGUSR1},   {"USR2", SIGUSR2}, {"ALRM", SIGALRM}, {"PIPE", SIGPIPE},
      {"XCPU", SIGXCPU},   {"XFSZ", SIGXFSZ}, {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF},
      {"TRAP", SIGTRAP},   {"SYS", SIGSYS},   {"PWR", SIGPWR},   {"STKFLT", SIGSTKFLT},
      {"QUIT", SIGQUIT},   {"ABRT", SIGABRT}, {"IO", SIGIO},     {"RTMIN", SIGRTMIN},
      {"RTMAX", SIGRTMAX},
  };
  TmuxPane pane;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    pane.Start(GuardedRun(dir, TestDataPath("abcd/marc/marc")));
    ASSERT_TRUE(pane.WaitForText("Dados Base")) << pane.Screen();
    ASSERT_EQ(pane.Query("#{alternate_on}"), "1");
    const pid_t pid = PidIn(dir);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, c.number), 0);
    EXPECT_EQ(pane.WaitForExit(), 128 + c.number) << pane.Screen();
    const std::string after = pane.Screen();
    EXPECT_NE(after.find("modes-same"), std::string::npos) << after;
    EXPECT_EQ(after.find("Dados Base"), std::string::npos) << after;
    ExpectTerminalGivenBack(pane, c.name);
  }
}

// zempo on abcd/marc, for the tests whose program loses its terminal or is stopped: under the
// sanitizers the leak check at the end stops the process's threads through a tracer child,
// which can hang for good once the terminal is gone, so it is left out where the end is what
// is tested.
std::string ZempoOnMarcWithoutLeakCheck() {
  return "ASAN_OPTIONS=detect_leaks=0 " + Quote(ZempoPath()) + " " + Quote(TestDataPath("abcd/marc/marc"));
}

// nohup's way: SIGHUP ignored by the parent. The hang-up of the terminal does not kill the
// program; it ends as for any terminal that stops sending keys, with 161.
TEST(SignalsInTerminal, AnIgnoredHangUpStaysIgnoredAndTheLostTerminalEndsWith161) {
  ASSERT_TRUE(HaveTmux());
  TempDir dir;
  {
    TmuxPane pane;
    const std::string zempo = ZempoOnMarcWithoutLeakCheck();
    pane.Command("cd " + Quote(dir.path()) + " && sh -c " +
                 Quote("trap '' HUP; " + zempo + " > out.txt; echo $? > code.txt"));
    ASSERT_TRUE(pane.WaitForText("Dados Base")) << pane.Screen();
  }  // the tmux server goes, and with it the terminal: a hang-up
  std::string code;
  // The end is seen only once the program notices the terminal gone and exits, which on a
  // busy machine under the sanitizers can take seconds: wait up to 30 s.
  for (int tries = 0; tries < 3000 && code.empty(); ++tries) {
    code = ReadFileBytes(dir.File("code.txt"));
    if (code.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(code, "161\n");
  EXPECT_EQ(ReadFileBytes(dir.File("out.txt")).rfind("Runtime error 161 at ", 0), 0u) << ReadFileBytes(dir.File("out.txt"));
}

// Ctrl-Z (a byte in raw mode) and SIGTSTP from outside: the job stops with the shell's
// terminal as it was, and fg brings the browser back with the screen it had, the MFN field
// holding what was typed.
TEST(SignalsInTerminal, CtrlZAndSigtstpStopWithTheTerminalGivenBackAndFgRedrawsTheSameScreen) {
  ASSERT_TRUE(HaveTmux());
  struct Case {
    const char* name;
    bool from_outside;
  };
  for (const Case& c : {Case{"Ctrl-Z", false}, Case{"SIGTSTP", true}}) {
    SCOPED_TRACE(c.name);
    TmuxPane pane;
    TempDir dir;
    const std::string zempo = ZempoOnMarcWithoutLeakCheck();
    // Straight from the interactive shell, which does job control: zempo is the job.
    pane.Command("cd " + Quote(dir.path()) + " && " + kSaveModes + " && clear && " + zempo);
    // What the screen must show, before the stop and after fg: the same keys on the scripted host.
    const ScriptedRun expected = RunOnScriptedHost(dir.path(), {TestDataPath("abcd/marc/marc")},
                                                   {CharKey(13), CharKey('N'), CharKey('1'), CharKey('2')});
    ASSERT_TRUE(pane.WaitForText("1/298")) << pane.Screen();
    pane.Press("Enter");
    ASSERT_TRUE(pane.WaitForText("2/298")) << pane.Screen();
    pane.Type("N12");
    ASSERT_EQ(WaitForScreen(pane, expected.screens.back()), "");
    if (c.from_outside) {
      const pid_t pid = std::atoi(pane.Query("#{pane_pid}").c_str());
      ASSERT_GT(pid, 0);
      // The shell's child: zempo.
      const std::string child = Output("pgrep -P " + std::to_string(pid));
      ASSERT_GT(std::atoi(child.c_str()), 0) << child;
      ASSERT_EQ(kill(std::atoi(child.c_str()), SIGTSTP), 0);
    } else {
      pane.Press("C-z");
    }
    ASSERT_TRUE(pane.WaitForText("Stopped")) << pane.Screen();
    ASSERT_TRUE(pane.WaitForQuery("#{alternate_on}", "0"));
    ExpectTerminalGivenBack(pane, c.name);
    pane.Command(kCompareModes);
    EXPECT_TRUE(pane.WaitForText("modes-same")) << pane.Screen();
    pane.Command("fg");
    EXPECT_EQ(WaitForScreen(pane, expected.screens.back()), "") << "after fg";
    // The field still holds "12": Enter goes to MFN 12.
    pane.Press("Enter");
    EXPECT_TRUE(pane.WaitForText("12/298")) << pane.Screen();
    pane.Type("x");
    ASSERT_TRUE(pane.WaitForQuery("#{alternate_on}", "0"));
    pane.Command("echo code-$?-end");
    EXPECT_TRUE(pane.WaitForText("code-0-end")) << pane.Screen();
    ExpectTerminalGivenBack(pane, "after the end");
  }
}

// A record of 8000 BEL bytes: the console acts on each (the scripted host counts them), the
// terminal hears one bell a key. tmux counts the bells it is sent in a window's bell flag only,
// so the bytes themselves are counted: zempo's output is teed through a pipe-pane.
TEST(SignalsInTerminal, ARecordOfBellsRingsTheTerminalOnceAKey) {
  ASSERT_TRUE(HaveTmux());
  TempDir dir;
  IsisFixture fx;
  RecordSpec bells{.mfn = 1};
  for (int16_t tag = 1; tag <= 40; ++tag) bells.fields.push_back(FieldSpec{.tag = tag, .text = std::string(200, '\a')});
  AddRecord(fx, bells);
  AddRecord(fx, RecordSpec{.mfn = 2, .fields = {{.tag = 10, .text = "quiet"}}});
  const std::string base = WriteFixture(fx, dir.path(), "BELLS");
  ScriptedHost host(TypedKeys("x"));
  {
    ScopedChdir here(dir.path());
    RunScripted({base}, host);
  }
  ASSERT_GE(host.bells(), 2000);  // as many as the screen shows

  TmuxPane pane;
  pane.Tmux("pipe-pane -o " + Quote("cat > " + Quote(dir.File("sent.bin"))));
  pane.Command(ZempoCommand(dir.path(), {base}));
  ASSERT_TRUE(pane.WaitForText("1/2")) << pane.Screen();
  pane.Press("Enter");
  ASSERT_TRUE(pane.WaitForText("2/2")) << pane.Screen();
  pane.Type("a");
  ASSERT_TRUE(pane.WaitForText("1/2")) << pane.Screen();
  pane.Type("x");
  ASSERT_TRUE(pane.WaitForQuery("#{alternate_on}", "0"));
  pane.Tmux("pipe-pane");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string sent = ReadFileBytes(dir.File("sent.bin"));
  size_t bells_sent = 0;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1b' && i + 1 < sent.size() && sent[i + 1] == ']') {
      // An operating-system command, which BEL ends: no bell.
      while (i < sent.size() && sent[i] != '\a') ++i;
    } else if (sent[i] == '\a') {
      ++bells_sent;
    }
  }
  // Shown twice (at start and after "a"): two bells, however many BEL bytes were written.
  EXPECT_GE(bells_sent, 1u);
  EXPECT_LE(bells_sent, 2u);
}

}  // namespace
}  // namespace tmux_test
