// zempo: the browser on a real terminal.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/halt.h"
#include "platform/terminal/terminal_host.h"
#include "screen/colours.h"

namespace {

// What the program wrote to the standard output (the usage, the version, an early error's
// report) must have arrived: a full disk is no success.
int CheckedStandardOutput(int code) {
  // The host's last act was its flush of the plain text; errno still holds that write's cause.
  int error = errno;
  if (!std::ferror(stdout)) {
    errno = 0;
    if (std::fflush(stdout) == 0) return code;
    error = errno;
  }
  if (code != 0) return code;  // the run had failed already; its own number says more
  std::cerr << RunTimeErrorReport(RunTimeError{run_error::kDiskWrite, error_place::kWriteOutput, {}})
            << "zempo: standard output: " << (error != 0 ? std::strerror(error) : "write error") << "\n";
  return run_error::kDiskWrite;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Without colours (NO_COLOR) the menu line, the MFN field, the status word and the position
  // still stand out.
  Highlights highlights{ColourTable, {colour::kMenu, colour::kStatus, colour::kName}, 3};
  std::unique_ptr<Host> host = MakeTerminalHost(highlights);
  return CheckedStandardOutput(RunProgram(args, *host, std::cout, std::cerr));
}
