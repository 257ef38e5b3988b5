#include "dump/output_buffer.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dump/stop_signal.h"
#include "platform/halt.h"

namespace {

void Open(OutputBuffer* out, size_t capacity) {
  if (capacity < kMinOutputBufferSize) capacity = kMinOutputBufferSize;
  // Only what is written is ever read, so the memory is not cleared first: a large buffer
  // costs the pages that are used. A buffer opened again keeps the memory it has of that size.
  if (out->data == nullptr || out->capacity != capacity) out->data = std::make_unique_for_overwrite<char[]>(capacity);
  out->capacity = capacity;
  out->used = 0;
  out->closed = false;
  out->cut = false;
  out->text_limit = SIZE_MAX;
}

// True when `fd` takes bytes within `milliseconds` (or has failed, which the write then tells).
bool RoomWithin(int fd, int milliseconds) {
  pollfd entry = {fd, POLLOUT, 0};
  for (;;) {
    const int ready = poll(&entry, 1, milliseconds);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return true;
  }
}

void Send(OutputBuffer& out, const char* bytes, size_t count) {
  if (out.closed || count == 0) return;
  if (out.text != nullptr) {
    const size_t room = out.text_limit - std::min(out.text_limit, out.text->size());
    out.text->append(bytes, std::min(count, room));
    if (count > room) out.closed = true;
    return;
  }
  size_t done = 0;
  while (done < count) {
    size_t piece = count - done;
    if (StopSignal() != 0) {
      // Asked to stop: the rest of the record goes out while the reader takes it, in pieces a
      // pipe with room takes without blocking; a reader that takes nothing for a while is not
      // reading, and the run ends here, inside the record.
      if (!RoomWithin(out.fd, kStopWriteWaitMs)) {
        out.closed = true;
        out.cut = true;
        return;
      }
      piece = std::min<size_t>(piece, PIPE_BUF);
    }
    const ssize_t n = write(out.fd, bytes + done, piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) {
        // Whoever read the output has had enough; that ends the run, not as a failure.
        out.closed = true;
        return;
      }
      const int error = errno;
      out.closed = true;
      RunError(run_error::kDiskWrite, error_place::kWriteOutput,
               std::string("standard output: ") + std::strerror(error));
    }
    done += static_cast<size_t>(n);
  }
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
  Send(out, out.data.get(), count);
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

void PutBlock(OutputBuffer& out, std::string_view bytes) {
  if (bytes.size() < kOwnWriteBytes) {
    PutBytes(out, bytes.data(), bytes.size());
    return;
  }
  // Large enough to go out on its own, without a copy into the buffer.
  FlushOutput(out);
  Send(out, bytes.data(), bytes.size());
}

char* WriteLongDecimal(char* at, int64_t value) {
  if (value < 0) *at++ = '-';
  // Through the unsigned magnitude, so that the smallest value has one too.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // Three digits at a time from the small numbers' texts, the lowest groups first, each of
  // them padded with zeros to its three places; the highest group as it is.
  uint16_t groups[7];
  int count = 0;
  while (magnitude >= 1000) {
    groups[count++] = static_cast<uint16_t>(magnitude % 1000);
    magnitude /= 1000;
  }
  const auto top = static_cast<size_t>(magnitude);
  std::memcpy(at, kSmallNumberTexts.digits[top], 4);
  at += kSmallNumberTexts.length[top];
  while (count > 0) {
    std::memcpy(at, kSmallNumberTexts.three_places[groups[--count]], 3);
    at += 3;
  }
  return at;
}

void PutNumber(OutputBuffer& out, int64_t value) {
  char* const begin = ReserveOutput(out, 24);
  CommitOutput(out, static_cast<size_t>(WriteDecimal(begin, value) - begin));
}
