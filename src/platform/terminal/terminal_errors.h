// The run-time errors of the terminal host, in the program's own report: the number is the
// exit code, the place names the failing step.
#pragma once

#include <cstdint>

// The terminal cannot serve as a screen: TERM unset, unknown to terminfo, or unable to place
// the cursor; or there is no terminal at all (/dev/tty cannot be opened). DOS's "device write
// fault".
constexpr int kTerminalUnusable = 160;
constexpr uint32_t kTerminalTakePlace = 0x00080010;

// The terminal stopped giving keys (hung up or closed). DOS's "device read fault".
constexpr int kTerminalReadFault = 161;
constexpr uint32_t kTerminalReadPlace = 0x00080018;
