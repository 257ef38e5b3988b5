// zempo-dump as one call: the command line, the database opened by the browser's own code,
// the master file read through bounded windows, and every MFN of the range read in place or
// by the browser's record reader and written in the chosen format. Runs without a host or a console. Tests run it
// in-process with the output going into a string.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "dump/output_buffer.h"

// `args` without the program's name. Returns the exit code: 0 when done or when the reader of
// the output went away, 1 for a wrong command line, the run-time error's number for a
// damaged or missing database (its report and a line in plain words go to `err`).
int RunDump(const std::vector<std::string>& args, OutputBuffer& out, std::ostream& err);
