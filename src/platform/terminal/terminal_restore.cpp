#include "platform/terminal/terminal_restore.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

struct RestoreState {
  volatile sig_atomic_t armed;
  int fd;
  termios saved;
  char sequences[512];
  volatile sig_atomic_t length;
  bool exit_guard_registered;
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

void AtExit() { RestoreTerminalNow(); }

}  // namespace

void ArmTerminalRestore(int fd, const termios& saved) {
  g_restore.armed = 0;
  g_restore.fd = fd;
  g_restore.saved = saved;
  g_restore.armed = 1;
  if (!g_restore.exit_guard_registered) {
    std::atexit(AtExit);
    g_restore.exit_guard_registered = true;
  }
}

void SetTerminalRestoreSequences(const char* sequences) {
  const size_t length = std::strlen(sequences);
  const size_t kept = length < sizeof g_restore.sequences ? length : sizeof g_restore.sequences - 1;
  // Filled while the handler cannot use it, then published.
  g_restore.length = 0;
  std::memcpy(g_restore.sequences, sequences, kept);
  g_restore.length = static_cast<sig_atomic_t>(kept);
}

void DisarmTerminalRestore() { g_restore.armed = 0; }

void RestoreTerminalNow() {
  if (!g_restore.armed) return;
  const int saved_errno = errno;
  g_restore.armed = 0;
  WriteAll(g_restore.fd, g_restore.sequences, static_cast<size_t>(g_restore.length));
  tcsetattr(g_restore.fd, TCSANOW, &g_restore.saved);
  errno = saved_errno;
}
