// The record reader: an MFN's cross-reference pointer to a status and a place, the leader and
// directory read from that place, and the field data copied into the field table in directory
// order. Every byte of a record is taken through one cursor over the block window, which moves
// the window on by its own length (two blocks) before the first byte past position 1024, so
// leaders, directory entries and fields may straddle any block end. Values from the files
// only ever bound loops and are cut to the tables' room: nothing is read or written outside
// the window, the directory or the field table, whatever the files hold.
#include "isis/record_reader.h"

#include <algorithm>
#include <cstring>

namespace {

// Where the field data begins, counted from the record's first byte. Computed in 32 bits: a
// count of 32767 entries puts it near 196,620, which no 16-bit value holds.
int32_t WideHeaderLength(const DatabaseHandle& db) {
  return LeaderSize(db) + FactsOf(db.Layout).entry_size * static_cast<int32_t>(db.Leader.EntryCount);
}

// The reading cursor: a 1-based window position, wide so that no sum over it wraps.
struct Cursor {
  int32_t position;
};

void MoveWindowIfPast(Cursor& cursor, DatabaseHandle& db) {
  if (cursor.position > kWindowSize) {
    LoadMstBlocks(db.WindowBlock + 2, db);
    cursor.position -= kWindowSize;
  }
}

// Takes the next `count` bytes of the record into `out`, as runs that end at the window's end;
// the same as taking them one by one.
void TakeRun(Cursor& cursor, uint8_t* out, int32_t count, DatabaseHandle& db) {
  while (count > 0) {
    MoveWindowIfPast(cursor, db);
    const int32_t run = std::min(count, kWindowSize + 1 - cursor.position);
    std::memcpy(out, db.Window + cursor.position - 1, static_cast<size_t>(run));
    cursor.position += run;
    out += run;
    count -= run;
  }
}

void MakeUpLeader(int32_t mfn, DatabaseHandle& db) {
  RecordLeader& leader = db.Leader;
  leader.Mfn = mfn;
  leader.RecordLength = 0;
  leader.BackBlock = 0;
  leader.BackOffset = 0;
  leader.DataOffset = kClassicLeaderSize;
  leader.EntryCount = 0;
  leader.LeaderStatus = 1;
  // The field data of a record without a directory begins right after its leader. Set here,
  // and not left from the record before, so that reading the fields of an absent or deleted
  // record can never reach for a block.
  leader.HeaderLength = kClassicLeaderSize;
}

}  // namespace

void ReadRecord(int32_t mfn, bool skip_fields, DatabaseHandle& db) {
  if (mfn < 1 || mfn >= NextMfn(db)) {
    db.RecordBlock = 0;
    db.RecordPosition = 0;
    db.Status = 3;
    return;
  }
  LoadXrfBlock(LocateXrfEntry(mfn, db), db);
  DecodeXrfPointer(db.XrfEntry, db);
  if (db.Status <= 1) {
    ReadHeader(db);
  } else {
    MakeUpLeader(mfn, db);
  }
  if (!skip_fields) GatherFields(db);
}

int LeaderSize(const DatabaseHandle& db) { return FactsOf(db.Layout).leader_size; }

WideDirectoryEntry DirectoryEntryAt(const uint8_t* bytes, const DatabaseHandle& db) {
  return EntryFromBytes(bytes, FactsOf(db.Layout));
}

RecordExtent CurrentRecordExtent(const DatabaseHandle& db) {
  const int64_t entries = std::max<int16_t>(db.Leader.EntryCount, 0);
  const int32_t entry_size = FactsOf(db.Layout).entry_size;
  return RecordExtent{RecordStart(db), LeaderSize(db), entry_size, entries, LeaderSize(db) + entry_size * entries};
}

bool RecordLoadsPartialBlock(const DatabaseHandle& db, int64_t data_bytes, int64_t file_size) {
  if (file_size % kBlockSize == 0) return false;
  const RecordExtent extent = CurrentRecordExtent(db);
  const int64_t window_offset = std::clamp<int32_t>(db.RecordPosition, 1, kWindowSize) - 1;
  const int64_t kept = std::min<int64_t>(extent.entries, kMaxDirectoryEntries);
  // Windows counted from 0 at RecordBlock; each loads two blocks and the next starts two on.
  const auto window_of = [](int64_t offset) { return offset / kWindowSize; };
  const int64_t header_last = window_of(window_offset + extent.leader_size + extent.entry_size * kept - 1);
  const bool has_data = extent.entries > 0;
  const int64_t data_first = window_of(window_offset + extent.header_size);
  const int64_t data_last = std::max(data_first, window_of(window_offset + extent.header_size + data_bytes - 1));
  const int64_t partial = file_size / kBlockSize + 1;  // 1-based
  for (const int64_t start : {partial - 1, partial}) {
    const int64_t distance = start - db.RecordBlock;
    if (distance < 0 || distance % 2 != 0) continue;
    const int64_t window = distance / 2;
    if (window <= header_last || (has_data && window >= data_first && window <= data_last)) return true;
  }
  return false;
}

RecordStatus CurrentStatus(const DatabaseHandle& db) { return db.Status; }

uint8_t FieldCount(const DatabaseHandle& db) { return db.Fields.FieldCount; }

ShortText FieldText(uint8_t i, const DatabaseHandle& db) {
  if (i < 1 || i > kMaxDirectoryEntries) return ShortText{};
  const FieldEntry& entry = db.Fields.Entries[i - 1];
  const int32_t n = std::min<int32_t>(HeldLength(entry), kShortTextCapacity);
  return MakeText(HeldBytes(entry, db.Fields), static_cast<size_t>(n));
}

void ReadHeader(DatabaseHandle& db) {
  LoadMstBlocks(db.RecordBlock, db);
  Cursor cursor{std::clamp<int32_t>(db.RecordPosition, 1, kWindowSize)};
  const LayoutFacts& facts = FactsOf(db.Layout);
  uint8_t bytes[kLargestLeaderSize];
  TakeRun(cursor, bytes, facts.leader_size, db);
  RecordLeader& leader = db.Leader;
  leader = LeaderFromBytes(bytes, facts);
  // Beyond 5458 entries the true value does not fit 16 bits; it then holds the nearest that
  // does. The reading itself goes by the wide value.
  leader.HeaderLength = Saturate16(WideHeaderLength(db));
  db.Status = StatusOfLeader(leader);
  // Only the entries the directory table has room for are read; the field data is found by
  // its place after the whole directory, so the rest need not pass through the window.
  const int kept = std::clamp<int>(leader.EntryCount, 0, kMaxDirectoryEntries);
  for (int i = 0; i < kept; ++i) {
    uint8_t entry[kLargestEntrySize];
    TakeRun(cursor, entry, facts.entry_size, db);
    const WideDirectoryEntry wide = DirectoryEntryAt(entry, db);
    // A length beyond 16 bits stands as 32767: more than the field table holds, so the table
    // fills and the fields after it are empty, as for any field the table cannot hold.
    db.DirEntries[i] = DirectoryEntry{wide.Tag, Saturate16(wide.Position), Saturate16(wide.Length)};
  }
}

void ClearFieldTable(DatabaseHandle& db) {
  db.Fields.FieldCount = 0;
  db.Fields.FillPosition = 1;
  // The whole entry table, so that no entry of an earlier record survives.
  std::memset(db.Fields.Entries, 0, sizeof db.Fields.Entries);
}

void GatherFields(DatabaseHandle& db) {
  ClearFieldTable(db);
  const int32_t count = db.Leader.EntryCount;
  if (count <= 0) return;  // no field, so no block to load
  // The first byte of field data, moved into the window that holds it: after a directory
  // that filled several windows this is more than one move on.
  const int32_t start = std::clamp<int32_t>(db.RecordPosition, 1, kWindowSize) + WideHeaderLength(db);
  const int32_t moves = (start - 1) / kWindowSize;
  if (moves > 0) LoadMstBlocks(db.RecordBlock + 2 * moves, db);
  Cursor cursor{start - moves * kWindowSize};

  FieldTable& fields = db.Fields;
  const int kept = std::min<int32_t>(count, kMaxDirectoryEntries);
  for (int j = 0; j < kept; ++j) {
    const DirectoryEntry& dir = db.DirEntries[j];
    const int32_t taken = FieldTableTakes(dir.Length, fields.FillPosition - 1);
    // The offset first: with the table full, Data + FillPosition would point past its end.
    TakeRun(cursor, fields.Data + (fields.FillPosition - 1), taken, db);
    // A field cut short by the end of the table says how much of it the table holds.
    const int16_t length = dir.Length > taken ? static_cast<int16_t>(taken) : dir.Length;
    fields.Entries[j] = FieldEntry{dir.Tag, fields.FillPosition, length};
    fields.FillPosition = static_cast<int16_t>(fields.FillPosition + taken);
  }
  // The low 8 bits of the entry count, as the display expects, but never more fields than the
  // table holds.
  fields.FieldCount = static_cast<uint8_t>(std::min<int32_t>(count & 0xFF, kept));
}
