/*
 * Captures both output streams in memory, so that tests can check them with the exit code.
 */
#include "support/program_runner.h"

#include <sstream>

#include "app/program.h"

ProgramRun RunScripted(const std::vector<std::string>& args, ScriptedHost& host) {
  std::ostringstream out, err;
  const int code = RunProgram(args, host, out, err);
  return ProgramRun{code, out.str(), err.str()};
}
