// The signals while the terminal host holds the terminal. Every signal whose default action
// ends the process gives the terminal back first (terminal_restore.h) and then ends it with
// its default action, so that the parent sees the death it expects; a signal that the parent
// set to be ignored (nohup's SIGHUP) stays ignored. The window-size signal and the stop signal
// only set flags, which the key wait and the Ctrl-Break check take.
#pragma once

// Installs the handlers; before curses starts, so that curses leaves these signals to us.
void InstallTerminalSignals();
// Puts back what was there before.
void RemoveTerminalSignals();

// True once for every window-size change since the last call.
bool TakeResize();
// True once for every stop request (SIGTSTP) since the last call.
bool TakeStopRequest();

// Stops the program with SIGTSTP's default action and returns once it is continued: the whole
// process group when `whole_job` (the terminal's own Ctrl-Z would stop them all), else only
// this process (a SIGTSTP from outside already reached whom its sender chose). The caller gives
// the terminal back first and takes it again afterwards.
void StopAsJobControlWants(bool whole_job);
