// The record reader: an MFN to the current record of the handle, through the cross-reference
// file and the block window. Status 0 and 1 records are read from the master file; status 2
// and 3 get a made-up leader and touch no file. An MFN out of 1 .. NextMfn-1 touches no file.
// A pointer whose block part is 0 names no block and reads as absent (status 3).
//
// What a read promises whatever the files hold: nothing outside the window, the directory or
// the field table is read or written, and every loop is bounded. At most 200 directory entries
// and 8000 bytes of field data are kept (a field cut by the end of the table says how much of
// it is held); FieldCount is the low 8 bits of EntryCount but never more than the fields held.
// Bytes past the end of the master file read as zeros. It does not promise a sound record:
// leader values are taken as stored and not checked against the MFN or each other.
#pragma once

#include <algorithm>
#include <cstdint>

#include "isis/database.h"

void ReadRecord(int32_t mfn, bool skip_fields, DatabaseHandle& db);
RecordStatus CurrentStatus(const DatabaseHandle& db);
uint8_t FieldCount(const DatabaseHandle& db);
// The first bytes of field i (from 1), at most 255; empty for i = 0.
ShortText FieldText(uint8_t i, const DatabaseHandle& db);

// The field table's one limit on its bytes: of a field of `length` bytes, with `filled` bytes
// of the table taken already, it holds this many (fields after a full table hold none).
inline int32_t FieldTableTakes(int32_t length, int32_t filled) {
  return std::clamp<int32_t>(length, 0, kFieldDataSize - filled);
}
// How many bytes of an entry's field the table holds from its position on: its length, never
// past the table's end, 0 for a position outside the table. Every reader of the table's
// fields (the display, the listing, the search) takes them through this.
inline int32_t HeldLength(const FieldEntry& entry) {
  if (entry.Position < 1 || entry.Position > kFieldDataSize) return 0;
  return std::clamp<int32_t>(entry.Length, 0, kFieldDataSize + 1 - entry.Position);
}
// Where those bytes start; the table's first byte for a field that holds none.
inline const uint8_t* HeldBytes(const FieldEntry& entry, const FieldTable& fields) {
  return HeldLength(entry) > 0 ? fields.Data + entry.Position - 1 : fields.Data;
}

// Where the current record (status 0 or 1, right after ReadRecord) lies in the master file, as
// this reader takes it: from byte `start` of the file on, the leader, the directory and then the
// field data, without a gap, the fields one after the other in directory order. For readers
// that need more of a record than the field table holds.
struct RecordExtent {
  int64_t start;        // the leader's first byte, from the start of the file
  int32_t leader_size;  // in the database's layout
  int32_t entry_size;   // of one directory entry
  int64_t entries;      // the directory's entries: EntryCount, none when that is 0 or below
  int64_t header_size;  // leader and directory
};
RecordExtent CurrentRecordExtent(const DatabaseHandle& db);
// The current record's first byte (status 0 or 1), from the start of the file: the
// RecordExtent's start.
// Inline, as LoadedWindowEnd: the export's in-place reading asks them for every record.
inline int64_t RecordBlockStart(const DatabaseHandle& db) { return (static_cast<int64_t>(db.RecordBlock) - 1) * kBlockSize; }
inline int64_t RecordStart(const DatabaseHandle& db) {
  // The same place ReadHeader starts from: a window position in the two blocks from
  // RecordBlock on.
  return RecordBlockStart(db) + std::clamp<int32_t>(db.RecordPosition, 1, kWindowSize) - 1;
}
// The end (from the start of the file) of the window the reader loads to read the byte at
// `offset` of the current record: windows of two blocks, the first from RecordBlock on.
inline int64_t LoadedWindowEnd(const DatabaseHandle& db, int64_t offset) {
  const int64_t base = RecordBlockStart(db);
  return base + ((offset - base) / kWindowSize + 1) * kWindowSize;
}
// The leader's size in the database's layout.
int LeaderSize(const DatabaseHandle& db);
// One directory entry from its bytes (entry_size of them), in the database's layout.
WideDirectoryEntry DirectoryEntryAt(const uint8_t* bytes, const DatabaseHandle& db);

// Whether reading the current record, with `data_bytes` of field data after its directory,
// would load a window that holds a block the master file (of `file_size` bytes) has only in
// part: the load this reader ends with run-time error 100. The windows are those the reading
// passes through: from the record's block over the leader and the directory entries it keeps,
// then, when there is a directory, from the window of the first data byte over the data.
bool RecordLoadsPartialBlock(const DatabaseHandle& db, int64_t data_bytes, int64_t file_size);

// The steps of ReadRecord, in the order it takes them; the first two and the last have
// tests of their own. The first two inline: the export's in-place reading takes them for
// every record.
inline int32_t LocateXrfEntry(int32_t mfn, DatabaseHandle& db) {
  // 64 bits, so that mfn - 1 cannot wrap; MFNs below 1 never reach here from ReadRecord.
  const int64_t index = static_cast<int64_t>(mfn) - 1;
  if (index < 0) {
    db.XrfEntry = 0;
    return 0;
  }
  db.XrfEntry = static_cast<uint8_t>(index % kXrfEntriesPerBlock + 1);
  return static_cast<int32_t>(index / kXrfEntriesPerBlock + 1);
}

inline void DecodeXrfPointer(uint8_t entry, DatabaseHandle& db) {
  const int32_t pointer = entry <= kXrfEntriesPerBlock ? Int32At(db.XrfBlock + 4 * entry) : 0;
  if (pointer == kPhysicallyDeletedPointer) {
    db.Status = 2;
    db.RecordBlock = -1;
    db.RecordPosition = 1;
    return;
  }
  const RecordPlace place = SplitPointer(pointer, db.PointerShift);
  if (place.block == 0) {
    // The pointer 0, and any pointer whose block part is 0: no block of the master file is
    // numbered 0, so the MFN has no record and reads as absent, without touching the file.
    db.Status = 3;
    db.RecordBlock = 0;
    db.RecordPosition = 1;
    return;
  }
  db.Status = static_cast<RecordStatus>(pointer < 0 ? 1 : 0);
  db.RecordBlock = static_cast<int32_t>(place.block);
  db.RecordPosition = static_cast<int16_t>(place.position);
}

void ReadHeader(DatabaseHandle& db);
void GatherFields(DatabaseHandle& db);
void ClearFieldTable(DatabaseHandle& db);
