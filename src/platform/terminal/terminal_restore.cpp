#include "platform/terminal/terminal_restore.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                                 SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kFatalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

struct RestoreState {
  volatile sig_atomic_t armed;
  volatile sig_atomic_t resized;
  int fd;
  termios saved;
  char sequences[512];
  volatile sig_atomic_t length;
  bool exit_guard_registered;
  struct sigaction previous[kFatalCount];
  struct sigaction previous_resize;
};

RestoreState g_restore;

void WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

void OnFatalSignal(int signal_number) {
  const int saved_errno = errno;
  RestoreTerminalNow();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal_number);
  errno = saved_errno;
}

void OnResize(int) { g_restore.resized = 1; }

void AtExit() { RestoreTerminalNow(); }

}  // namespace

void ArmTerminalRestore(int fd, const termios& saved) {
  if (g_restore.armed) DisarmTerminalRestore();
  g_restore.fd = fd;
  g_restore.saved = saved;
  g_restore.length = 0;
  g_restore.resized = 0;
  g_restore.armed = 1;
  if (!g_restore.exit_guard_registered) {
    std::atexit(AtExit);
    g_restore.exit_guard_registered = true;
  }
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kFatalCount; ++i) {
    sigaction(kFatalSignals[i], &action, &g_restore.previous[i]);
  }
  // No SA_RESTART: a key wait wakes up and redraws.
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, &g_restore.previous_resize);
}

void SetTerminalRestoreSequences(const char* sequences) {
  const size_t length = std::strlen(sequences);
  const size_t kept = length < sizeof g_restore.sequences ? length : sizeof g_restore.sequences - 1;
  // Filled while the handler cannot use it, then published.
  g_restore.length = 0;
  std::memcpy(g_restore.sequences, sequences, kept);
  g_restore.length = static_cast<sig_atomic_t>(kept);
}

void DisarmTerminalRestore() {
  if (!g_restore.armed) return;
  g_restore.armed = 0;
  for (int i = 0; i < kFatalCount; ++i) sigaction(kFatalSignals[i], &g_restore.previous[i], nullptr);
  sigaction(SIGWINCH, &g_restore.previous_resize, nullptr);
}

void RestoreTerminalNow() {
  if (!g_restore.armed) return;
  g_restore.armed = 0;
  WriteAll(g_restore.fd, g_restore.sequences, static_cast<size_t>(g_restore.length));
  tcsetattr(g_restore.fd, TCSANOW, &g_restore.saved);
}

bool TakeResize() {
  if (!g_restore.resized) return false;
  g_restore.resized = 0;
  return true;
}
