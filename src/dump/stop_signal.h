// SIGINT and SIGTERM during an export: the handler only notes the signal, and the run stops
// after the record being written, so that the output ends on a whole record; the program then
// ends with 128 + the signal's number (130, 143), as a shell reports a program the signal
// ended. A second such signal ends the program at once, as the default would. A write that
// the signal finds blocked on a reader that takes nothing ends the run at the first signal
// (the output then ends where the reader stopped taking it; see output_buffer.h).
#pragma once

#include <signal.h>

// Installs the handlers (for the program; tests of the run call nothing).
void CatchStopSignals();

// 0, or the signal that asked the run to stop.
int StopSignal();

// Blocks SIGINT and SIGTERM in the calling thread (`before` gets the mask it had), or puts
// `before` back: threads made in between never take the signals, which then reach the thread
// that writes, and cut short a write it is blocked in.
void BlockStopSignals(bool block, sigset_t* before);
