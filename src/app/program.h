// The whole program as one call: every module's start-up in order, then the main block.
// Both hosts run it; tests run it in-process on the scripted host and read its exit code,
// its standard output and standard error, and the host's record of the screen.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/host.h"

// `args` are the command-line arguments without the program's own name.
int RunProgram(const std::vector<std::string>& args, Host& host, std::ostream& out, std::ostream& err);
