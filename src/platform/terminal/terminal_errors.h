// The terminal host's failures, rows of the one table in platform/failures.h: the number is
// the exit code, the place names the failing step.
#pragma once

#include <cstdint>

#include "platform/failures.h"

// The terminal cannot serve as a screen: TERM unset, unknown to terminfo, or unable to place
// the cursor; or there is no terminal at all (/dev/tty cannot be opened).
constexpr int kTerminalUnusable = run_error::kDeviceWriteFault;
constexpr uint32_t kTerminalTakePlace = error_place::kTerminalTake;

// The terminal stopped giving keys (hung up or closed).
constexpr int kTerminalReadFault = run_error::kDeviceReadFault;
constexpr uint32_t kTerminalReadPlace = error_place::kTerminalRead;
