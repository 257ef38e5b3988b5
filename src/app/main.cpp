// zempo: the browser on a real terminal.
#include <iostream>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/terminal/terminal_host.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::unique_ptr<Host> host = MakeTerminalHost();
  return RunProgram(args, *host, std::cout, std::cerr);
}
