// The built zempo on a real terminal under tmux, where hostile input could reach the terminal
// itself: a terminal of only 20 × 5 from the start, and control sequences in the first
// argument and in TERM, which come back in the line on the standard error; and, on a pty of
// its own, terminals of no size, of one cell and of 1000 × 300. The terminal shows
// what fits and a notice, or a plain line; it is never cleared, retitled or left in another
// mode, and the shell gets it back.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/isis_writer.h"
#include "terminal/terminal_fixture.h"

namespace tmux_test {
namespace {

std::string SmallDatabase(const TempDir& dir) {
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{10, "Machado de Assis"}, {20, "Dom Casmurro"}}});
  AddRecord(fx, {.mfn = 2, .fields = {{10, "dois"}}});
  return WriteFixture(fx, dir.path(), "DB");
}

TEST(HostileTerminal, TwentyByFiveShowsWhatFitsAndANoticeAndEndsCleanly) {
  ASSERT_TRUE(HaveTmux());
  ASSERT_TRUE(std::filesystem::exists(ZempoPath())) << ZempoPath();
  TempDir dir;
  const std::string database = SmallDatabase(dir);
  const ScriptedRun expected = RunOnScriptedHost(dir.path(), {database}, {CharKey('X')});
  ASSERT_EQ(expected.exit_code, 0);

  TmuxPane pane("xterm-256color", "C.UTF-8", 20, 5);
  pane.Start("cd " + Quote(dir.path()) + " && " + kSaveModes + " && " + Quote(ZempoPath()) + " " + Quote(database) +
             "; code=$?; " + kCompareModes + "; (exit $code)");
  ASSERT_TRUE(pane.WaitForText(" Terminal de 20x5: o")) << pane.Screen();
  const std::vector<PaneRow> rows = pane.Cells();
  ASSERT_GE(rows.size(), 5u);
  for (int r = 1; r <= 4; ++r) {
    std::string fits;
    for (int c = 1; c <= 20; ++c) AppendUtf8(fits, kCp437Glyph[expected.screens[0].Char(r, c)]);
    EXPECT_EQ(TrimRight(RowText(rows[static_cast<size_t>(r - 1)])), TrimRight(fits)) << "row " << r;
  }
  EXPECT_EQ(RowText(rows[4]), " Terminal de 20x5: o");
  pane.Type("X");
  EXPECT_EQ(pane.WaitForExit(), 0) << pane.Screen();
  EXPECT_NE(pane.Screen().find("modes-same"), std::string::npos) << pane.Screen();
  ExpectTerminalGivenBack(pane, "20 x 5");
}

TEST(HostileTerminal, ControlSequencesInTheArgumentOrTermComeBackAsText) {
  ASSERT_TRUE(HaveTmux());
  ASSERT_TRUE(std::filesystem::exists(ZempoPath())) << ZempoPath();
  struct Case {
    const char* name;
    std::string command;  // after "cd dir && "
    int exit_code;
    const char* shown;    // on the pane afterwards
  };
  TempDir dir;
  const std::string database = SmallDatabase(dir);
  // printf makes the bytes, so that the typed command line itself stays plain.
  const std::string sequences = "\\033]0;PWNED\\007\\033[2J\\033[?1049h\\033[?25l";
  const Case cases[] = {
      {"the first argument", Quote(ZempoPath()) + " \"$(printf 'ab" + sequences + "cd')\"", 2,
       "PWNED\\x07\\x1B[2J\\x1B[?1049h"},
      {"TERM", "env TERM=\"$(printf 'ab" + sequences + "cd')\" " + Quote(ZempoPath()) + " " + Quote(database), 160,
       "PWNED\\x07\\x1B[2J\\x1B[?1049h"},
  };
  TmuxPane pane;
  const std::string title = pane.Query("#{pane_title}");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pane.Start("cd " + Quote(dir.path()) + " && echo the-shell-before && " + c.command);
    EXPECT_EQ(pane.WaitForExit(), c.exit_code) << pane.Screen();
    const std::string screen = pane.Screen();
    EXPECT_NE(screen.find("the-shell-before"), std::string::npos) << screen;
    EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    EXPECT_EQ(pane.Query("#{pane_title}"), title);
    ExpectTerminalGivenBack(pane, c.name);
  }
}

// What a program wrote to its terminal until `ms` passed or it closed the terminal.
void Drain(int fd, std::string* out, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    out->append(buffer, static_cast<size_t>(n));
  }
}

// Sizes no tmux pane takes: none at all (a pty nobody sized), one cell, a few cells, and far
// more than the screen. Browsing works, and the terminal is given back at the end.
TEST(HostileTerminal, DegenerateSizesBrowseAndGiveTheTerminalBack) {
  ASSERT_TRUE(std::filesystem::exists(ZempoPath())) << ZempoPath();
  TempDir dir;
  const std::string database = SmallDatabase(dir);
  for (const auto& [rows, columns] : {std::pair<int, int>{0, 0}, {1, 1}, {2, 3}, {300, 1000}}) {
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    int fd = -1;
    const pid_t pid = forkpty(&fd, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("TERM", "xterm-256color", 1);
      execl(ZempoPath().c_str(), "zempo", database.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::string out;
    Drain(fd, &out, 700);
    for (const char* key : {"\r", "D", "L", "X"}) {
      ASSERT_EQ(write(fd, key, 1), 1);
      Drain(fd, &out, 300);
    }
    Drain(fd, &out, 1000);
    int status = 0;
    pid_t ended = 0;
    for (int k = 0; k < 100 && ended == 0; ++k) {
      ended = waitpid(pid, &status, WNOHANG);
      if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ended == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    close(fd);
    ASSERT_NE(ended, 0) << "zempo did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << "the alternate screen was not left";
  }
}

}  // namespace
}  // namespace tmux_test
