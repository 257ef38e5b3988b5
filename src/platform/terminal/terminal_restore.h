// Giving the terminal back on the ways out that do not pass through the host's Finish: a
// signal and exit() from anywhere. curses' endwin cannot run in a signal handler, so what endwin
// would send is kept as bytes, written with write(2), and the saved terminal modes are set back
// with tcsetattr. Everything here is safe to call from a signal handler once armed.
#pragma once

#include <termios.h>

// From now on, until DisarmTerminalRestore, RestoreTerminalNow (and exit()) first writes the
// restore sequences to `fd` and sets `saved` back. The sequences stay as they were set last.
void ArmTerminalRestore(int fd, const termios& saved);
// What endwin would send (NUL-terminated; at most 511 bytes are kept), once curses is up.
void SetTerminalRestoreSequences(const char* sequences);
// After a normal give-back: exit() does nothing to the terminal.
void DisarmTerminalRestore();
// Gives the terminal back now as a signal would; does nothing when not armed. Safe in a
// signal handler.
void RestoreTerminalNow();
