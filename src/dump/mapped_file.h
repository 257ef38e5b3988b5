// A whole file mapped into memory for reading, so that a run over a large database costs no
// system call a block. An empty file maps to no bytes at all. The bytes are only read.
#pragma once

#include <cstdint>

struct MappedFile {
  const uint8_t* bytes = nullptr;
  int64_t size = 0;
  bool copied = false;  // read into the heap: the file system could not map it
};

// Maps the open file `fd` as it is now; a file that cannot be mapped is read whole into the
// heap instead, in large reads. Returns 0, or the host's errno.
int MapFile(int fd, MappedFile* file);
void UnmapFile(MappedFile* file);
