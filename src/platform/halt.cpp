#include "platform/halt.h"

#include <cstdio>

void Halt(int code, bool keep_screen) { throw ProgramExit{code, keep_screen}; }

void RunError(int code, uint32_t place, std::string detail) {
  throw RunTimeError{code, place, std::move(detail)};
}

std::string RunTimeErrorReport(const RunTimeError& error) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\n", error.code & 0xFFFF,
                static_cast<unsigned>(error.place >> 16), static_cast<unsigned>(error.place & 0xFFFF));
  return line;
}
