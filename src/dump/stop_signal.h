// SIGINT and SIGTERM during an export: the handler only notes the signal, and the run stops
// after the record being written, so that the output ends on a whole record; the program then
// ends with 128 + the signal's number (130, 143), as a shell reports a program the signal
// ended. A second such signal ends the program at once, as the default would.
#pragma once

// Installs the handlers (for the program; tests of the run call nothing).
void CatchStopSignals();

// 0, or the signal that asked the run to stop.
int StopSignal();
