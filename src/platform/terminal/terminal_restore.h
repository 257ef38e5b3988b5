// Giving the terminal back on the ways out that do not pass through the host's Finish: a
// signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crashes) and exit() from anywhere. curses'
// endwin cannot run in a signal handler, so what endwin would send is kept as bytes, written
// with write(2), and the saved terminal modes are set back with tcsetattr; the signal is then
// raised again with its default action, so the parent sees the death it expects.
// Also the window-size signal, which only sets a flag.
#pragma once

#include <termios.h>

// From now on, until DisarmTerminalRestore, a fatal signal or exit() first writes the restore
// sequences to `fd` and sets `saved` back. Armed before curses starts, so that curses leaves
// these signals to us.
void ArmTerminalRestore(int fd, const termios& saved);
// What endwin would send (NUL-terminated; at most 511 bytes are kept), once curses is up.
void SetTerminalRestoreSequences(const char* sequences);
// After a normal give-back: the handlers are gone and exit() does nothing to the terminal.
void DisarmTerminalRestore();
// Gives the terminal back now as a signal would; does nothing when not armed.
void RestoreTerminalNow();

// True once for every window-size change since the last call.
bool TakeResize();
