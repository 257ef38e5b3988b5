// The one table of the program's failures: the error numbers it ends with and the places that
// name the failing operation in the run-time error report ("Runtime error 106 at 0004:0018.").
// A place's high half names the subsystem, its low half the operation; every place is
// distinct, so that a report tells which operation failed. A new place is added here and to
// kEveryErrorPlace.
#pragma once

#include <cstdint>

// DOS's error numbers, as the file layer reports them.
namespace dos_error {
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kDiskRead = 100;
}  // namespace dos_error

// The DOS run time's numbers for the failures that are not a file's.
namespace run_error {
constexpr int kDiskWrite = 101;         // a write failed (the export's output)
constexpr int kInvalidNumber = 106;     // a token of ATT.CFG is no number
constexpr int kDeviceWriteFault = 160;  // the terminal cannot serve as a screen
constexpr int kDeviceReadFault = 161;   // the terminal stopped giving keys
constexpr int kHeapOverflow = 203;      // no memory for the screen's save areas
}  // namespace run_error

// Exit codes of the ends that are no run-time error.
namespace exit_code {
constexpr int kCtrlBreak = 255;
constexpr int kOutOfKeys = 250;  // the scripted host's script ran out: no test can hang
}  // namespace exit_code

namespace error_place {
// 0002: the database's files.
constexpr uint32_t kDatabaseName = 0x00020008;  // a name too long to be a database's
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
// 0004: the screen.
constexpr uint32_t kColourFile = 0x00040010;
constexpr uint32_t kColourNumber = 0x00040018;
constexpr uint32_t kSaveAreas = 0x00040030;
// 0006: files by name.
constexpr uint32_t kFileExists = 0x00060010;
// 0008: the terminal host.
constexpr uint32_t kTerminalTake = 0x00080010;
constexpr uint32_t kTerminalRead = 0x00080018;
// 000A: the export.
constexpr uint32_t kWriteOutput = 0x000A0010;
constexpr uint32_t kUnknownLayout = 0x000A0018;  // records whose layout cannot be told
}  // namespace error_place

inline constexpr uint32_t kEveryErrorPlace[] = {
    error_place::kDatabaseName, error_place::kUnknownLayout,
    error_place::kOpenMaster,         error_place::kOpenCrossReference, error_place::kSeekMaster,
    error_place::kReadMaster,         error_place::kSizeMaster,         error_place::kSeekCrossReference,
    error_place::kReadCrossReference, error_place::kSizeCrossReference, error_place::kCloseMaster,
    error_place::kCloseCrossReference, error_place::kColourFile,        error_place::kColourNumber,
    error_place::kSaveAreas,          error_place::kFileExists,         error_place::kTerminalTake,
    error_place::kTerminalRead,       error_place::kWriteOutput,
};
