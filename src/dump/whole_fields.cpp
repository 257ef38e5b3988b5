#include "dump/whole_fields.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/halt.h"

namespace {

// Zero bytes that a record's field data may take from past the end of the master file: the
// browser's field table holds no more. A damaged directory can claim 32767 fields of 32767
// bytes, a gigabyte that no file holds; the fields are cut where this runs out.
constexpr int64_t kMostBytesPastTheEnd = 8000;
constexpr uint8_t kNoByte = 0;

// `count` bytes of the file from `offset` on: in place when the file holds them all, else
// copied into the spill with zeros for what lies past the end.
const uint8_t* FileBytes(const MappedFile& mst, int64_t offset, int64_t count, WholeRecord* record) {
  if (offset + count <= mst.size) return mst.bytes + offset;
  record->spill.assign(static_cast<size_t>(count), 0);
  if (offset < mst.size) {
    std::memcpy(record->spill.data(), mst.bytes + offset, static_cast<size_t>(mst.size - offset));
  }
  return record->spill.data();
}

// The reader takes a record through a window of two blocks that starts at the record's block
// and moves on two blocks at a time; loading a window that holds the block the file has only
// in part is an error. `last_window` is the last window (from 0) that the reading loads.
bool LoadsPartialBlock(const DatabaseHandle& db, int64_t file_size, int64_t last_window) {
  if (file_size % kBlockSize == 0) return false;
  const int64_t partial = file_size / kBlockSize + 1;  // 1-based
  for (const int64_t start : {partial - 1, partial}) {
    const int64_t distance = start - db.RecordBlock;
    if (distance >= 0 && distance % 2 == 0 && distance / 2 <= last_window) return true;
  }
  return false;
}

}  // namespace

int LeaderBytes(const DatabaseHandle& db) {
  return db.Layout == LeaderLayout::kPadded ? kPaddedLeaderSize : kClassicLeaderSize;
}

void GatherWholeFields(const DatabaseHandle& db, const MappedFile& mst, WholeRecord* record) {
  record->fields.clear();
  if (db.Status > 1) return;
  const int64_t count = std::max<int64_t>(db.Leader.EntryCount, 0);
  // The same place the reader took the leader from: a 1-based window position in the two
  // blocks from RecordBlock on.
  const int64_t window_offset = std::clamp<int64_t>(db.RecordPosition, 1, kWindowSize) - 1;
  const int64_t start = (static_cast<int64_t>(db.RecordBlock) - 1) * kBlockSize + window_offset;
  const int64_t header = LeaderBytes(db) + kDirectoryEntrySize * count;

  const uint8_t* directory = FileBytes(mst, start, header, record) + LeaderBytes(db);
  int64_t data = 0;
  record->fields.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* entry = directory + kDirectoryEntrySize * i;
    const int32_t length = std::max<int16_t>(Int16At(entry + 4), 0);
    record->fields.push_back(WholeField{Int16At(entry), nullptr, length});
    data += length;
  }

  // The reader loads the window of the first data byte whenever there is a directory, and
  // every window the bytes it takes lie in.
  int64_t last_window = (window_offset + header + data - 1) / kWindowSize;
  if (count > 0) last_window = std::max(last_window, (window_offset + header) / kWindowSize);
  if (LoadsPartialBlock(db, mst.size, last_window)) {
    RunError(dos_error::kDiskRead, error_place::kReadMaster,
             std::string(db.MstFile.path) + ": " + DosErrorText(dos_error::kDiskRead));
  }

  // The fields the file holds are read in place. From the first field that runs past the end
  // on, they come from the spill: the rest of that field's bytes in the file, then zeros; so
  // the spill never holds more than one field and the zeros (the directory's spill, above, is
  // done with by now).
  const int64_t data_start = start + header;
  const int64_t held = std::max<int64_t>(0, mst.size - data_start);
  int64_t left = std::min(data, held + kMostBytesPastTheEnd);
  const int64_t total = left;
  int64_t offset = 0;  // from data_start
  int64_t spilled_from = -1;
  for (WholeField& f : record->fields) {
    f.length = static_cast<int32_t>(std::min<int64_t>(f.length, left));
    left -= f.length;
    if (spilled_from < 0 && offset + f.length > held) {
      spilled_from = offset;
      record->spill.assign(static_cast<size_t>(total - offset), 0);
      if (held > offset) std::memcpy(record->spill.data(), mst.bytes + data_start + offset, static_cast<size_t>(held - offset));
    }
    if (f.length == 0) {
      f.bytes = &kNoByte;  // points somewhere valid even when no file is mapped
    } else {
      f.bytes = spilled_from < 0 ? mst.bytes + data_start + offset : record->spill.data() + (offset - spilled_from);
    }
    offset += f.length;
  }
}
