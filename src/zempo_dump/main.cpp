// zempo-dump: a database's records to the standard output, for scripts and migration.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "dump/dump_run.h"
#include "dump/stop_signal.h"

int main(int argc, char** argv) {
  // A reader that goes away (`| head`) shows as EPIPE on the next write, which ends the run
  // quietly; the signal would end it with a code of its own.
  std::signal(SIGPIPE, SIG_IGN);
  CatchStopSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  OutputBuffer out;
  OpenOutputToFd(&out, STDOUT_FILENO);
  return RunDump(args, out, std::cerr);
}
