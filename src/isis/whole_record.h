// A record with every field whole, for any program that needs more of a record than the
// browser's field table holds (200 fields, 8000 bytes, 255 bytes a field handed out): the
// export, the formatting language, the server. The browser's reader decides everything about
// a record (its place, status, layout, and which blocks its reading loads); this reads the
// fields from that place on, where they run on without a gap, one after the other in
// directory order. Bytes past the end of the master file read as zeros, at most 8000 of them a
// record (as many as the browser's table holds); a field that would need more is cut there.
//
// Use: open the database (OpenDatabase), open a RecordWindows on it once (one a thread, over a
// copy of the handle), then ReadWholeRecord for each MFN. The record's fields point into the
// windows and stay valid until the next read through them.
#pragma once

#include <cstdint>
#include <vector>

#include "isis/database.h"
#include "isis/read_window.h"
#include "platform/uninitialized_allocator.h"

struct WholeField {
  int16_t tag;
  const uint8_t* bytes;  // into the read window: valid until the window reads again
  int32_t length;        // 0 for a directory length of 0 or below
  // Read in place for a listing: what the browser's field table holds of it (at most 255
  // bytes), and whether the table cut it there. Set only by a listing's reading (`listing`
  // below); any other reading leaves them unset.
  int16_t listed;
  bool listed_cut;
};

// The field text one record may bring into memory: a damaged directory can claim 32,767
// fields of 32,767 bytes that run on into the records after it, a gigabyte; its fields are cut
// where this runs out (`cut`), so that a reading holds no more whatever a record claims. Real
// records hold far less (at most 32 KiB in the classic layouts, some MiB at the most in FFI).
constexpr int64_t kMostWholeRecordBytes = int64_t{8} << 20;
// Records read in place hold at most this much (a thread's window stays small): larger ones
// go to the reader's way, which holds the rest.
constexpr int64_t kMostInPlaceRecordBytes = int64_t{1} << 20;

struct WholeRecord {
  RecordStatus status = 3;
  int32_t leader_mfn = 0;  // the MFN the leader holds; the MFN itself for status 2 and 3
  int16_t entry_count = 0;
  // Read in place for a listing: how many of the first fields the browser's table lists (the
  // low 8 bits of the entry count, at most 200), fewer once --tags has left some out.
  int listed_count = 0;
  // What those fields take of the table's 8000 bytes: at least the bytes they list.
  int32_t listed_bytes = 0;
  // True when read in place from the window; false when the record reader read it into the
  // handle (its field table then holds what the listing shows).
  bool in_place = false;
  // The fields were cut at kMostWholeRecordBytes; `claimed_bytes` is what the directory claims.
  bool cut = false;
  int64_t claimed_bytes = 0;
  // Written whole as the directory is taken: growing the list does not zero it first.
  std::vector<WholeField, UninitializedAllocator<WholeField>> fields;
};

// Fills `record` for the handle's current record (call right after ReadRecord): no fields
// for status 2 and 3 or an entry count of 0 or below. A record whose bytes reach a block the
// master file holds only in part ends the program with run-time error 100, as the reader's
// window would.
void GatherWholeFields(const DatabaseHandle& db, ReadWindow& mst, WholeRecord* record);

// The windows one thread reads a database through: the master file, and the cross-reference
// file in smaller reads (a chunk of 2048 MFNs takes 16 of its blocks).
struct RecordWindows {
  ReadWindow mst;
  ReadWindow xrf;
};
void OpenRecordWindows(const DatabaseHandle& db, RecordWindows* windows);

// Reads the record of `mfn` in place when it can: a record of the classic or padded layout
// whose cross-reference block and whose every block the reader would load lie wholly in the
// files.
// Its place and status come from the reader's own cross-reference steps, its fields straight
// from the window: the same the reader finds, without copying its blocks, and without a call
// to the file layer. Returns false, having read nothing, for every other record. With
// `listing`, each field's `listed` and `listed_cut` say what the field table would hold.
bool ReadInPlace(int32_t mfn, bool listing, DatabaseHandle& db, RecordWindows& windows, WholeRecord* record);

// In place, or else through the reader itself (ReadRecord, with the field table when
// `listing`, else with GatherWholeFields), so that the reader's handling of ends, partial
// blocks and damage holds unchanged.
void ReadWholeRecord(int32_t mfn, bool listing, DatabaseHandle& db, RecordWindows& windows, WholeRecord* record);

// How many of the fields the listing shows: listed_count.
inline int ListedFieldCount(const WholeRecord& record) { return record.listed_count; }
