// The master file as the export reads it: large preads into a buffer of its own, so that the
// memory a run holds stays the same whatever the file's size, and a file that another process
// cuts short during the run is a read error (run-time error 100) rather than a fault. Each
// thread has a window of its own over the shared descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Bytes a refill reads when the caller needs fewer: large enough that the system calls cost
// little, small enough to stay in the processor's cache.
constexpr size_t kWindowReadBytes = size_t{128} << 10;
// Zero bytes after the buffer's end, so that the text conversion may read whole blocks of 32
// past the end of any field in it (kEncodeSlack).
constexpr size_t kWindowPadding = 32;

struct ReadWindow {
  int fd = -1;
  int64_t file_size = 0;  // as measured when the database was opened: the end of its bytes
  const char* path = "";  // for messages; owned by the database handle
  uint32_t place = 0;     // the run-time error's place for a failed read
  size_t read_bytes = kWindowReadBytes;
  std::unique_ptr<uint8_t[]> buffer;
  size_t capacity = 0;
  int64_t start = 0;   // the file offset of buffer[0]
  int64_t length = 0;  // how many bytes from `start` the buffer holds
};

// A window over the open file `fd`, whose bytes end at `file_size`; a failed read is reported
// at `place`. A window opened again keeps its buffer.
void OpenReadWindow(ReadWindow* window, int fd, int64_t file_size, const char* path, uint32_t place,
                    size_t read_bytes = kWindowReadBytes);

// The `count` bytes from file offset `offset` on, valid until the next call: bytes at or past
// file_size read as zeros. A read that finds the file shorter than it was at opening, or that
// the system refuses, ends the program with run-time error 100, naming the file and the cause.
// Inline where the window holds the bytes already, as it mostly does: the export asks for a
// record's leader and directory so.
void RefillWindow(ReadWindow& window, int64_t offset, int64_t count);
inline const uint8_t* WindowBytes(ReadWindow& window, int64_t offset, int64_t count) {
  // Somewhere valid for no bytes, even before the first read.
  static constexpr uint8_t kNoBytes[kWindowPadding] = {};
  if (count <= 0) return kNoBytes;
  if (offset < window.start || offset + count > window.start + window.length) RefillWindow(window, offset, count);
  return window.buffer.get() + (offset - window.start);
}
