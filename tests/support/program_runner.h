// Runs the whole program in-process on the scripted host.
#pragma once

#include <string>
#include <vector>

#include "platform/scripted_host.h"

struct ProgramRun {
  int exit_code;
  std::string out;  // standard output
  std::string err;  // standard error
};

ProgramRun RunScripted(const std::vector<std::string>& args, ScriptedHost& host);
