#include "dump/output_buffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dump/dump_places.h"
#include "platform/halt.h"

namespace {

void Open(OutputBuffer* out, size_t capacity) {
  if (capacity < kMinOutputBufferSize) capacity = kMinOutputBufferSize;
  out->data = std::make_unique<char[]>(capacity);
  out->capacity = capacity;
  out->used = 0;
  out->closed = false;
}

}  // namespace

void OpenOutputToFd(OutputBuffer* out, int fd, size_t capacity) {
  out->fd = fd;
  out->text = nullptr;
  Open(out, capacity);
}

void OpenOutputToText(OutputBuffer* out, std::string* text, size_t capacity) {
  out->fd = -1;
  out->text = text;
  Open(out, capacity);
}

void FlushOutput(OutputBuffer& out) {
  const size_t count = out.used;
  out.used = 0;
  if (out.closed || count == 0) return;
  if (out.text != nullptr) {
    out.text->append(out.data.get(), count);
    return;
  }
  size_t done = 0;
  while (done < count) {
    const ssize_t n = write(out.fd, out.data.get() + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) {
        // Whoever read the output has had enough; that ends the run, not as a failure.
        out.closed = true;
        return;
      }
      const int error = errno;
      out.closed = true;
      RunError(dump_error::kWriteFailed, dump_place::kWriteOutput,
               std::string("standard output: ") + std::strerror(error));
    }
    done += static_cast<size_t>(n);
  }
}

void PutBytesAcrossFlush(OutputBuffer& out, const char* bytes, size_t count) {
  while (count > 0) {
    if (out.used == out.capacity) FlushOutput(out);
    const size_t room = out.capacity - out.used;
    const size_t n = count < room ? count : room;
    std::memcpy(out.data.get() + out.used, bytes, n);
    out.used += n;
    bytes += n;
    count -= n;
  }
}

void PutNumber(OutputBuffer& out, int64_t value) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* at = end;
  // Through the unsigned magnitude, so that the smallest value has one too.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--at = '-';
  PutBytes(out, at, static_cast<size_t>(end - at));
}
