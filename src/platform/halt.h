// Ending the program. Both ways unwind to the program's entry (RunProgram) as exceptions, so
// that a test can run the whole program in one process and read its exit code.
#pragma once

#include <cstdint>
#include <string>

// A normal end with an exit code (0 after browsing, 1 after the usage text, 255 after
// Ctrl-Break, or a host's own code).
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

[[noreturn]] void Halt(int code, bool keep_screen = false);
[[noreturn]] void RunError(int code, uint32_t place, std::string detail = {});

// "Runtime error 002 at 0002:0010." with the line end.
std::string RunTimeErrorReport(const RunTimeError& error);

// Places of the failing operations: the high half names the subsystem, the low half the
// operation. They only need to be stable and distinct.
namespace error_place {
constexpr uint32_t kOpenMaster = 0x00020010;
constexpr uint32_t kOpenCrossReference = 0x00020018;
constexpr uint32_t kSeekMaster = 0x00020020;
constexpr uint32_t kReadMaster = 0x00020028;
constexpr uint32_t kSizeMaster = 0x00020030;
constexpr uint32_t kSeekCrossReference = 0x00020040;
constexpr uint32_t kReadCrossReference = 0x00020048;
constexpr uint32_t kSizeCrossReference = 0x00020050;
constexpr uint32_t kCloseMaster = 0x00020060;
constexpr uint32_t kCloseCrossReference = 0x00020068;
constexpr uint32_t kColourFile = 0x00040010;
constexpr uint32_t kColourNumber = 0x00040018;
constexpr uint32_t kSaveAreas = 0x00040030;
constexpr uint32_t kFileExists = 0x00060010;
}  // namespace error_place
