// DOS-style files over the host's file system. A DOS name becomes a host path ("\" becomes
// "/"), and a name that does not exist as written is matched without regard to case, one
// component at a time, since DOS names have no case. Files are only ever opened for reading.
// Failures are DOS error numbers: 2 file missing, 3 directory missing, 4 no handle left,
// 5 access refused, 100 a record read past the end (a partial or missing record).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/failures.h"

constexpr int kDosRecordSize = 512;


// How often the layer went to the host's file system for one file, for tests of the reading
// patterns. Each file keeps its own, so readers on several threads never share one.
struct DosFileCounters {
  long opens = 0;
  long reads = 0;
  long seeks = 0;
  long memory_visits = 0;  // reads and seeks served from memory (DosReadFromMemory), no system call
};

struct DosFile {
  int fd = -1;
  int64_t position = 0;  // in bytes from the start
  char path[4096] = {};  // the host path opened, for messages
  // When set, reads copy from these bytes (the file mapped into memory) instead of asking the
  // file system once a record; the file stays open for its size and date.
  const uint8_t* memory = nullptr;
  int64_t memory_size = 0;
  DosFileCounters counters;
  // Why the last operation failed, in the host's terms: its errno, kNotAFileOfRecords when the
  // layer itself refused something that is no regular file, or 0 when the DOS number says it
  // all (a record read past the end).
  int cause = 0;
};

// A cause of the layer's own: the name opened is a device, a pipe or a socket.
constexpr int kNotAFileOfRecords = -1;

// The host path for a DOS name; `exists` tells whether it names something.
std::string ResolveDosName(const std::string& dos_name, bool* exists);

// Opens an existing file for reading. Returns 0 or a DOS error number.
int DosOpen(const std::string& dos_name, DosFile* file);
int DosClose(DosFile* file);
// Size in bytes.
int DosFileSize(const DosFile& file, int64_t* bytes);
// Position in whole records of 512 bytes.
inline int64_t DosRecordPosition(const DosFile& file) { return file.position / kDosRecordSize; }
int DosSeekRecord(DosFile* file, int64_t record);
inline bool DosAtEnd(const DosFile& file, int64_t size) { return file.position >= size; }
// Reads one whole record; a record present only in part (or not at all) is error 100.
int DosReadRecord(DosFile* file, uint8_t* record);
// Reads up to `count` bytes; fewer at the end of the file.
int DosReadBytes(DosFile* file, uint8_t* buffer, size_t count, size_t* got);
// Moves the position past a hole of a sparse file (bytes the file system stores none of; they
// read as zeros), to the next stored byte or the end. A reader to which zeros mean nothing
// skips gigabytes without reading them. Nothing moves where the file system cannot tell.
void DosSkipHole(DosFile* file);
// From now on the open file's reads come from `bytes` (its whole content, `size` bytes, owned
// by the caller and kept until the file is closed); reads past `size` find the end of the file.
void DosReadFromMemory(DosFile* file, const uint8_t* bytes, int64_t size);

// A DOS error number in plain words, for the line on the standard error.
const char* DosErrorText(int dos_error);
// A failure in plain words: the host's cause where it tells more than the DOS number (a loop of
// symbolic links is no missing directory, a failing disk no short file), else the number's words.
std::string DosFailureText(int dos_error, int cause);

