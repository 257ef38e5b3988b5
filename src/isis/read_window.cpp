#include "isis/read_window.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos_file.h"
#include "platform/halt.h"

namespace {

// A buffer grown for one large record goes back to the usual size afterwards, so that one
// damaged or huge record does not hold its memory for the rest of the run.
constexpr size_t kKeptCapacity = 4 * kWindowReadBytes;

[[noreturn]] void ReadFailure(const ReadWindow& window, const std::string& cause) {
  RunError(dos_error::kDiskRead, window.place, std::string(window.path) + ": " + cause);
}

}  // namespace

void RefillWindow(ReadWindow& window, int64_t offset, int64_t count) {
  // From the start of the block that holds `offset`, so that the next records are usually
  // in the window already.
  const int64_t start = offset - offset % kDosRecordSize;
  const auto need = static_cast<size_t>(offset + count - start);
  const size_t size = std::max(need, window.read_bytes);
  if (window.capacity < size || (window.capacity > std::max(kKeptCapacity, window.read_bytes) && size <= kKeptCapacity)) {
    window.buffer = std::make_unique_for_overwrite<uint8_t[]>(size + kWindowPadding);
    std::memset(window.buffer.get() + size, 0, kWindowPadding);
    window.capacity = size;
  }
  window.start = start;
  window.length = 0;
  const int64_t held = std::clamp<int64_t>(window.file_size - start, 0, static_cast<int64_t>(window.capacity));
  size_t done = 0;
  while (done < static_cast<size_t>(held)) {
    const ssize_t n = pread(window.fd, window.buffer.get() + done, static_cast<size_t>(held) - done,
                            static_cast<off_t>(start + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ReadFailure(window, std::string("cannot be read: ") + std::strerror(errno));
    if (n == 0) {
      ReadFailure(window, "the file became shorter while it was being read (it had " +
                              std::to_string(window.file_size) + " bytes, now " +
                              std::to_string(start + static_cast<int64_t>(done)) + ")");
    }
    done += static_cast<size_t>(n);
  }
  // What lies past the end of the file reads as zeros.
  std::memset(window.buffer.get() + done, 0, window.capacity - done);
  window.length = static_cast<int64_t>(window.capacity);
}

void OpenReadWindow(ReadWindow* window, int fd, int64_t file_size, const char* path, uint32_t place,
                    size_t read_bytes) {
  // A window opened again keeps the buffer it has, holding nothing yet: opening another
  // database (the tests and the fuzzers open thousands) allocates no buffer again.
  std::unique_ptr<uint8_t[]> buffer = std::move(window->buffer);
  const size_t capacity = buffer != nullptr ? window->capacity : 0;
  *window = ReadWindow{};
  window->buffer = std::move(buffer);
  window->capacity = capacity;
  window->fd = fd;
  window->file_size = file_size;
  window->path = path;
  window->place = place;
  window->read_bytes = read_bytes;
}
