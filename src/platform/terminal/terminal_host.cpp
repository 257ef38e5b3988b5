// The host for people. It takes the terminal (curses on /dev/tty, the alternate screen, raw
// keys) only when the program first shows its screen or reads a key, so that the usage text
// and an early run-time error stay plain lines on the standard output, and it gives the
// terminal back on every way out: Finish, a signal, exit().
#include "platform/terminal/terminal_host.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "charset/cp437.h"
#include "platform/halt.h"
#include "platform/terminal/terminal_errors.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_restore.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminfo.h"

namespace {

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(written);
  }
}

// What curses' raw(), noecho() and nonl() make of the terminal's modes: every byte as it is
// typed, Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q included, and Enter as 13.
termios RawModes(const termios& modes) {
  termios raw = modes;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR | ISTRIP));
  raw.c_cflag = static_cast<tcflag_t>((raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

class TerminalHost final : public Host {
 public:
  explicit TerminalHost(const Highlights& highlights) : highlights_(highlights) { plain_.reserve(1 << 16); }
  ~TerminalHost() override { GiveBack(nullptr); }

  void StartMachine(Machine& pc) override { ResetMachine(pc); }

  void Show(const Machine& pc) override {
    Take();
    last_shown_ = &pc;
    if (TakeResize()) ResizeTerminalScreen(screen_);
    DrawTerminalScreen(screen_, pc);
  }

  KeyEvent ReadKey() override {
    Take();
    KeyEvent key{};
    for (;;) {
      const KeyWait wait = WaitForKey(input_, &key);
      if (wait == KeyWait::kKey) break;
      if (wait == KeyWait::kCtrlZ || wait == KeyWait::kStopAsked) {
        Stop(wait == KeyWait::kCtrlZ);
      } else {
        ResizeTerminalScreen(screen_);
        if (last_shown_ != nullptr) DrawTerminalScreen(screen_, *last_shown_);
      }
    }
    bell_rung_ = false;
    return key;
  }

  bool BreakPending() override {
    if (!taken_) return false;
    if (TakeStopRequest()) Stop(false);
    return PollForBreak(input_);
  }

  bool KeyReady() override {
    Take();
    return PollForBreak(input_) || input_.count > 0;
  }

  void Pause(unsigned milliseconds) override {
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  // The terminal has no speaker to drive: a tone costs only the time the program pauses.
  void ToneOn(unsigned) override {}
  void ToneOff() override {}

  // The console rings for every BEL it writes; a record full of them would ring the terminal
  // thousands of times. One bell a key is enough to be heard.
  void Bell() override {
    if (!taken_ || bell_rung_) return;
    bell_rung_ = true;
    beep();
    RelayCursesOutput(screen_);
  }

  TimeOfDay Now() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10000000)};
  }

  // Before the terminal is taken, console text is kept; it reaches the standard output only if
  // the program ends without ever showing its screen (the usage text, an early error). Once the
  // screen is taken, the text is on it.
  void PlainText(const uint8_t* bytes, size_t count) override {
    if (taken_ || take_failed_) return;
    for (size_t i = 0; i < count; ++i) {
      switch (bytes[i]) {
        case 13:  // the line end is LF alone here
        case 7:   // the bell sounds, it is not written
        case 8:   // moves the console's cursor, no character
          break;
        case 10:
          plain_ += '\n';
          break;
        default:
          AppendUtf8(plain_, kCp437Glyph[bytes[i]]);
          break;
      }
    }
  }

  void Finish(const Machine& pc, int, bool keep_screen) override {
    if (taken_) {
      GiveBack(keep_screen ? &pc : nullptr);
      return;
    }
    if (!plain_.empty()) {
      std::fwrite(plain_.data(), 1, plain_.size(), stdout);
      std::fflush(stdout);
      plain_.clear();
    }
  }

 private:
  [[noreturn]] void Fail(int fd, const std::string& detail) {
    if (fd >= 0) close(fd);
    take_failed_ = true;
    plain_.clear();
    RunError(kTerminalUnusable, kTerminalTakePlace, detail);
  }

  void Take() {
    if (taken_) return;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') Fail(-1, "TERM is not set: no way to know how to drive this terminal");
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) Fail(-1, std::string("no terminal to browse on: /dev/tty: ") + std::strerror(errno));
    if (tcgetattr(fd, &saved_modes_) != 0) Fail(fd, std::string("/dev/tty: ") + std::strerror(errno));
    // Asked first with an error code: curses' own start would print and exit on its own.
    const TerminfoLookup lookup = BeginTerminfoCheck(term, fd);
    if (lookup != TerminfoLookup::kFound) {
      Fail(fd, lookup == TerminfoLookup::kUnknownType ? std::string("unknown terminal type \"") + term + "\" (TERM)"
                                                      : std::string("no terminfo database to look up \"") + term + "\" (TERM)");
    }
    const bool addressable = TerminalAddressable();
    const bool true_colour = WantsTrueColour();
    EndTerminfoCheck();
    if (!addressable) Fail(fd, std::string("terminal type \"") + term + "\" cannot place the cursor (TERM)");

    std::setlocale(LC_CTYPE, "");
    // For true colour curses writes into a memory file, and its output is passed on with RGB
    // colours (terminal_screen.h); curses then sees no terminal, so the modes are set here.
    const int relay = true_colour ? memfd_create("zemporal-curses", MFD_CLOEXEC) : -1;
    FILE* out = fdopen(dup(relay >= 0 ? relay : fd), "w");
    FILE* in = fdopen(dup(fd), "r");
    if (out == nullptr || in == nullptr) {
      if (relay >= 0) close(relay);
      if (out != nullptr) std::fclose(out);
      if (in != nullptr) std::fclose(in);
      Fail(fd, std::string("/dev/tty: ") + std::strerror(errno));
    }
    SetTerminalRestoreSequences("");
    ArmTerminalRestore(fd, saved_modes_);
    InstallTerminalSignals();
    SCREEN* screen = newterm(term, out, in);
    if (screen == nullptr) {
      RemoveTerminalSignals();
      DisarmTerminalRestore();
      tcsetattr(fd, TCSANOW, &saved_modes_);
      std::fclose(out);
      std::fclose(in);
      if (relay >= 0) close(relay);
      Fail(fd, std::string("curses cannot start on terminal type \"") + term + "\"");
    }
    fd_ = fd;
    out_ = out;
    in_ = in;
    curses_ = screen;
    taken_ = true;
    plain_.clear();
    // Raw: Ctrl-C, Ctrl-S and Ctrl-Q are keys; Enter stays 13; all eight bits come through.
    // Keys are read from the descriptor and decoded by our own table, so curses neither
    // decodes them nor cuts a drawing short when one is waiting: every Show draws it all.
    raw();
    noecho();
    nonl();
    meta(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    typeahead(-1);
    relay_fd_ = relay;
    raw_modes_ = RawModes(saved_modes_);
    if (relay >= 0) tcsetattr(fd_, TCSANOW, &raw_modes_);
    SetUpTerminalScreen(screen_, fd_, highlights_, relay >= 0 ? out : nullptr, relay);
    SetUpTerminalInput(input_, fd_);
    // Until its screen has once been through endwin, ncurses flushes its output after nearly
    // every cursor move: a record would go out in dozens of writes. Through endwin now, before
    // anything is drawn, every drawing after this is sent in one write.
    endwin();
    RelayCursesOutput(screen_);
    if (relay >= 0) tcsetattr(fd_, TCSANOW, &raw_modes_);
    std::string restore = "\x18";  // CAN: ends any sequence cut short by the signal
    AppendUnpadded(restore, TerminfoString("sgr0"));
    AppendUnpadded(restore, TerminfoString("cnorm"));
    AppendUnpadded(restore, CursorStyleReset(screen_));
    AppendUnpadded(restore, TerminfoString("rmcup"));
    SetTerminalRestoreSequences(restore.c_str());
    clear();
  }

  // Ends curses; `keep` (the credits) is then written to the normal screen as text. A
  // terminal without an alternate screen (the Linux console) would keep showing the browser's
  // last screen: it is cleared instead, as the blank screen the program was given at start.
  void GiveBack(const Machine* keep) {
    if (!taken_) return;
    std::string after;
    AppendUnpadded(after, CursorStyleReset(screen_));
    if (keep == nullptr && TerminfoString("rmcup") == nullptr) AppendUnpadded(after, TerminfoString("clear"));
    if (keep != nullptr) after += KeptScreenText(screen_, *keep, screen_.term_columns);
    attrset(A_NORMAL);
    curs_set(1);
    refresh();
    endwin();
    RelayCursesOutput(screen_);
    delscreen(curses_);
    std::fclose(out_);
    std::fclose(in_);
    if (relay_fd_ >= 0) close(relay_fd_);
    relay_fd_ = -1;
    tcsetattr(fd_, TCSANOW, &saved_modes_);
    RemoveTerminalSignals();
    DisarmTerminalRestore();
    WriteAll(fd_, after);
    close(fd_);
    fd_ = -1;
    curses_ = nullptr;
    last_shown_ = nullptr;
    taken_ = false;
  }

  // Ctrl-Z or SIGTSTP: the terminal is given back as the shell had it, the job stops, and
  // once continued (fg) the terminal is taken again and the screen drawn afresh, whatever the
  // shell drew meanwhile, at the terminal's size of now.
  void Stop(bool whole_job) {
    std::string before;
    AppendUnpadded(before, CursorStyleReset(screen_));
    def_prog_mode();
    endwin();
    RelayCursesOutput(screen_);
    tcsetattr(fd_, TCSANOW, &saved_modes_);
    WriteAll(fd_, before);
    DisarmTerminalRestore();
    StopAsJobControlWants(whole_job);
    ArmTerminalRestore(fd_, saved_modes_);
    reset_prog_mode();
    if (relay_fd_ >= 0) tcsetattr(fd_, TCSANOW, &raw_modes_);
    clearok(curscr, TRUE);
    ResizeTerminalScreen(screen_);
    if (last_shown_ != nullptr) DrawTerminalScreen(screen_, *last_shown_);
  }

  Highlights highlights_;
  int relay_fd_ = -1;
  termios raw_modes_{};
  bool taken_ = false;
  bool bell_rung_ = false;  // since the last key
  bool take_failed_ = false;
  std::string plain_;
  int fd_ = -1;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* curses_ = nullptr;
  termios saved_modes_{};
  TerminalScreen screen_{};
  TerminalInput input_{};
  const Machine* last_shown_ = nullptr;
};

}  // namespace

std::unique_ptr<Host> MakeTerminalHost(const Highlights& highlights) {
  return std::make_unique<TerminalHost>(highlights);
}
