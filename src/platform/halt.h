// Ending the program. Both ways unwind to the program's entry (RunProgram) as exceptions, so
// that a test can run the whole program in one process and read its exit code.
#pragma once

#include <cstdint>
#include <string>

#include "platform/failures.h"

// A normal end with an exit code (0 after browsing, 1 after the usage text,
// exit_code::kCtrlBreak after Ctrl-Break, or a host's own code).
struct ProgramExit {
  int code;
  bool keep_screen;  // what the screen shows stays visible after the end (the credits)
};

// A run-time error: the number is the exit code; `place` names the failing operation as
// segment:offset; `detail` is a plain-words line for the standard error ("CDS.MST: no such
// file"), empty when there is nothing more to say.
struct RunTimeError {
  int code;
  uint32_t place;
  std::string detail;
};

// `text` fit for a terminal: control bytes and bytes that are no well-formed UTF-8 become
// \xNN, so that a quoted path or token is shown, not obeyed.
std::string PrintableText(const std::string& text);
// The same for an argument echoed in a message: at most `most` bytes of it (whole characters),
// then "..." and how many bytes it has, so that a long argument does not fill the message.
std::string PrintableExcerpt(const std::string& text, size_t most = 64);

[[noreturn]] void Halt(int code, bool keep_screen = false);
[[noreturn]] void RunError(int code, uint32_t place, std::string detail = {});

// "Runtime error 002 at 0002:0010." with the line end.
std::string RunTimeErrorReport(const RunTimeError& error);

