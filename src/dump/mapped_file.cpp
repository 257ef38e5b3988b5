#include "dump/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr size_t kReadChunk = size_t{8} << 20;

int ReadWhole(int fd, size_t length, MappedFile* file) {
  auto* bytes = static_cast<uint8_t*>(std::malloc(length));
  if (bytes == nullptr) return ENOMEM;
  size_t done = 0;
  while (done < length) {
    const size_t want = length - done < kReadChunk ? length - done : kReadChunk;
    const ssize_t n = pread(fd, bytes + done, want, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // shorter than it was: the rest reads as the end of the file
    done += static_cast<size_t>(n);
  }
  file->bytes = bytes;
  file->size = static_cast<int64_t>(done);
  file->copied = true;
  return 0;
}

}  // namespace

int MapFile(int fd, MappedFile* file) {
  *file = MappedFile{};
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  if (info.st_size <= 0) return 0;
  const size_t length = static_cast<size_t>(info.st_size);
  void* at = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  if (at == MAP_FAILED) return ReadWhole(fd, length, file);
  // The run goes through the file from front to back: read ahead generously. (The advice
  // values are not flags; each is given on its own.)
  madvise(at, length, MADV_SEQUENTIAL);
  madvise(at, length, MADV_WILLNEED);
  file->bytes = static_cast<const uint8_t*>(at);
  file->size = static_cast<int64_t>(length);
  return 0;
}

void UnmapFile(MappedFile* file) {
  if (file->copied) {
    std::free(const_cast<uint8_t*>(file->bytes));
  } else if (file->bytes != nullptr) {
    munmap(const_cast<uint8_t*>(file->bytes), static_cast<size_t>(file->size));
  }
  *file = MappedFile{};
}
