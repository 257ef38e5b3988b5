// The dump's one output buffer: everything written gathers here and leaves in large writes
// (256 KiB by default) to a file descriptor, or, for tests, into a string. A reader that goes
// away (a closed pipe, as after `| head`) is no error: the buffer marks itself closed and
// drops the rest, and the run ends quietly. Any other failed write ends the program with
// run-time error 101.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// As small as the writers allow, so that the buffer stays in the processor's own cache with
// the read window: at 1 MiB every line the export wrote missed a cache of 1 MiB, as
// cachegrind counts them (407,000 misses for the listing of 50,000 records, against 7,000).
constexpr size_t kOutputBufferSize = size_t{256} << 10;
// After a stop signal, how long a write waits for a reader to take anything.
constexpr int kStopWriteWaitMs = 2000;
// The least capacity: the text writers reserve room for pieces of 32 KiB at six bytes a byte.
constexpr size_t kMinOutputBufferSize = size_t{256} << 10;

struct OutputBuffer {
  int fd = -1;
  std::string* text = nullptr;  // when set, the bytes go here instead of to fd
  std::unique_ptr<char[]> data;
  size_t capacity = 0;
  size_t used = 0;
  bool closed = false;  // the reader went away
  // Closed because, after SIGINT or SIGTERM, the reader took nothing for kStopWriteWaitMs: the
  // output may end inside a record.
  bool cut = false;
  // Into a text only: the text takes at most this many bytes, then the buffer acts as if its
  // reader went away (tests and fuzzing bound what a damaged database makes them check).
  size_t text_limit = SIZE_MAX;
};

// A capacity below kMinOutputBufferSize counts as that. A buffer may be opened again (what it
// gathered is dropped).
void OpenOutputToFd(OutputBuffer* out, int fd, size_t capacity = kOutputBufferSize);
void OpenOutputToText(OutputBuffer* out, std::string* text, size_t capacity = kOutputBufferSize);

// Sends what is gathered.
void FlushOutput(OutputBuffer& out);

// Room for `count` bytes at the end of the buffer, flushing first when needed; `count` must
// not exceed kMinOutputBufferSize. Commit the bytes actually written with CommitOutput.
inline char* ReserveOutput(OutputBuffer& out, size_t count) {
  if (out.capacity - out.used < count) FlushOutput(out);
  return out.data.get() + out.used;
}
inline void CommitOutput(OutputBuffer& out, size_t count) { out.used += count; }

void PutBytesAcrossFlush(OutputBuffer& out, const char* bytes, size_t count);
inline void PutBytes(OutputBuffer& out, const char* bytes, size_t count) {
  if (out.capacity - out.used < count) return PutBytesAcrossFlush(out, bytes, count);
  std::memcpy(out.data.get() + out.used, bytes, count);
  out.used += count;
}
inline void PutText(OutputBuffer& out, std::string_view text) { PutBytes(out, text.data(), text.size()); }
inline void PutChar(OutputBuffer& out, char c) {
  if (out.used == out.capacity) FlushOutput(out);
  out.data[out.used++] = c;
}
void PutNumber(OutputBuffer& out, int64_t value);

// The texts of 0 to 999, made once by the compiler: tags and most small numbers are copied
// from here in one move instead of being divided out digit by digit.
struct SmallNumberTexts {
  char digits[1000][4];
  uint8_t length[1000];
  char three_places[1000][4];  // padded with zeros to three digits: the lower groups of a number
};
constexpr SmallNumberTexts MakeSmallNumberTexts() {
  SmallNumberTexts texts{};
  for (int n = 0; n < 1000; ++n) {
    const int length = n < 10 ? 1 : n < 100 ? 2 : 3;
    int rest = n;
    for (int k = length - 1; k >= 0; --k, rest /= 10) texts.digits[n][k] = static_cast<char>('0' + rest % 10);
    texts.length[n] = static_cast<uint8_t>(length);
    rest = n;
    for (int k = 2; k >= 0; --k, rest /= 10) texts.three_places[n][k] = static_cast<char>('0' + rest % 10);
  }
  return texts;
}
inline constexpr SmallNumberTexts kSmallNumberTexts = MakeSmallNumberTexts();

char* WriteLongDecimal(char* at, int64_t value);
// The value in decimal at `at`, which has room for 20 bytes; returns the end.
// MFNs below a million, the most of any catalogue, are two groups of three digits; only
// larger and negative numbers take the loop.
inline char* WriteDecimal(char* at, int64_t value) {
  if (value >= 0 && value < 1000) {
    std::memcpy(at, kSmallNumberTexts.digits[value], 4);
    return at + kSmallNumberTexts.length[value];
  }
  if (value < 0 || value >= 1000000) return WriteLongDecimal(at, value);
  const auto high = static_cast<size_t>(value / 1000);
  std::memcpy(at, kSmallNumberTexts.digits[high], 4);
  at += kSmallNumberTexts.length[high];
  std::memcpy(at, kSmallNumberTexts.three_places[value % 1000], 4);
  return at + 3;
}
// Like PutBytes; a block of kOwnWriteBytes or more goes out in one write of its own, after
// what is gathered, instead of being copied into the buffer first.
constexpr size_t kOwnWriteBytes = size_t{64} << 10;
void PutBlock(OutputBuffer& out, std::string_view bytes);
