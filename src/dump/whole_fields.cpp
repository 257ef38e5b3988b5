#include "dump/whole_fields.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "isis/record_reader.h"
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

}  // namespace

void GatherWholeFields(const DatabaseHandle& db, const MappedFile& mst, WholeRecord* record) {
  record->fields.clear();
  if (db.Status > 1) return;
  // Where the record lies and how its header is laid out are the reader's to say.
  const RecordExtent extent = CurrentRecordExtent(db);
  const int64_t start = extent.start;
  const int64_t header = extent.header_size;
  const int64_t count = extent.entries;

  const uint8_t* directory = FileBytes(mst, start, header, record) + extent.leader_size;
  int64_t data = 0;
  record->fields.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const DirectoryEntry entry = DirectoryEntryAt(directory + extent.entry_size * i, db);
    const int32_t length = std::max<int32_t>(entry.Length, 0);
    record->fields.push_back(WholeField{entry.Tag, nullptr, length});
    data += length;
  }

  if (RecordLoadsPartialBlock(db, data, mst.size)) {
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
