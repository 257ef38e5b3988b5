// The whole program as one call: every module's start-up in order, then the main block.
// Both hosts run it; tests run it in-process on the scripted host and read its exit code,
// its standard output and standard error, and the host's record of the screen.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/host.h"

// Where the colour table comes from at start-up.
enum class ColourSource { kColourFile, kBuiltIn };

// The start-up of the modules that draw and edit, in the one order they need (the console
// first, the colours before the writer takes its page, the editor last), on the current host's
// machine. The banner's start-up, which checks the command line, is the program's own.
void StartDrawingModules(ColourSource colours);

// `args` are the command-line arguments without the program's own name.
int RunProgram(const std::vector<std::string>& args, Host& host, std::ostream& out, std::ostream& err);
