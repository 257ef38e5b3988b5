// Both programs' command lines, read by the C library's getopt_long: short options bundled
// and with their values attached (-aj1, -fjsonl), long ones abbreviated as far as they stay
// unambiguous, --name=value, and "--" ending the options. Options and operands may come in
// any order. An argument of "-" and a digit ("-3") is an operand, a number, so that MFNs
// below 1 can still be given (also as an option's value: -j -3). getopt's own messages are
// kept and handed back, their control bytes shown as \xNN, not printed.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

struct CommandOption {
  const char* name;  // the long name without "--"
  char letter;       // the short option, or 0 for none
  bool takes_value;
  // A long option whose value may be left out: only "--name=value" gives it one.
  bool value_optional = false;
};

struct CommandLine {
  // Each option given, in order: its index in the table and its value ("" without one).
  struct Given {
    size_t option;
    std::string value;
  };
  std::vector<Given> options;
  std::vector<std::string> operands;
  // getopt's message for the first wrong option, without the line end; empty when all is well.
  std::string problem;
};

// `program` heads getopt's messages ("zempo-dump: unrecognized option '--x'").
CommandLine ParseCommandLine(const char* program, std::span<const CommandOption> table,
                             const std::vector<std::string>& args);
