// The fields of the record the record reader has just read, each one whole: the browser's
// field table holds at most 200 fields and 8000 bytes and hands out 255 bytes a field, an
// export needs every byte. Where the record lies, how big its leader and directory entries are
// and which blocks its reading loads are the reader's to say (CurrentRecordExtent,
// RecordLoadsPartialBlock); from that place on the record's bytes run on without a gap.
// Bytes past the end of the master file read as zeros, at most 8000 of them a record (as many
// as the browser's table holds); a field that would need more is cut there.
#pragma once

#include <cstdint>
#include <vector>

#include "dump/mapped_file.h"
#include "isis/database.h"

struct WholeField {
  int16_t tag;
  const uint8_t* bytes;  // into the mapped file, or into the record's spill
  int32_t length;        // 0 for a directory length of 0 or below
};

struct WholeRecord {
  std::vector<WholeField> fields;
  std::vector<uint8_t> spill;  // a record that runs past the end of the file, zero-filled
};

// Fills `record` for the handle's current record (call right after ReadRecord): no fields
// for status 2 and 3 or an entry count of 0 or below. A record whose bytes reach a block the
// master file holds only in part ends the program with run-time error 100, as the reader's
// window would.
void GatherWholeFields(const DatabaseHandle& db, const MappedFile& mst, WholeRecord* record);
