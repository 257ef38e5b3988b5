// The dump's own run-time error numbers and places, beside the browser's (the file errors of
// the database come from the database layer itself, with the browser's numbers and places).
#pragma once

#include <cstdint>

namespace dump_error {
// The DOS run time's number for a failed write.
constexpr int kWriteFailed = 101;
}  // namespace dump_error

namespace dump_place {
constexpr uint32_t kWriteOutput = 0x00080010;
}  // namespace dump_place
