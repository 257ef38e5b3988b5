// A second reading of one record, straight from the files' bytes and without any window,
// against which the record reader's result is compared. A record's bytes run on without a
// gap from the place its pointer names, so the reader's window, however it moves, must give
// the same leader, directory and fields as this plain walk over the file (bytes past the end
// of the master file read as zeros). The reader's own choices are taken as they are: a
// pointer whose block part is 0 reads as absent, at most 200 entries and 8000 bytes of field
// data are kept, a field cut by the end of the table says how much of it was kept.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "isis/database.h"
#include "isis/record_reader.h"

namespace fuzz {

struct ReferenceRecord {
  bool out_of_range = false;  // no file is touched, only the status says 3
  bool xrf_block_missing = false;  // the reader must end with run-time error 100
  RecordStatus status = 3;
  int32_t block = 0;
  int32_t position = 0;
  RecordLeader leader{};
  std::vector<DirectoryEntry> directory;
  std::vector<FieldEntry> entries;
  std::string data;
  uint8_t field_count = 0;
};

inline int16_t Int16At(std::string_view bytes, int64_t at) {
  const auto byte = [&](int64_t i) -> unsigned {
    return i >= 0 && i < static_cast<int64_t>(bytes.size()) ? static_cast<uint8_t>(bytes[static_cast<size_t>(i)]) : 0u;
  };
  return static_cast<int16_t>(static_cast<uint16_t>(byte(at) | byte(at + 1) << 8));
}

inline void MadeUpLeader(int32_t mfn, ReferenceRecord& r) {
  r.leader = RecordLeader{mfn, 0, 0, 0, 18, 0, 1, 18};
}

// A number of `width` bytes (2 or 4) at byte `at`, zeros past the end.
inline int32_t NumberOf(std::string_view bytes, int64_t at, int width) {
  return width == 4 ? Int32At(bytes, at) : Int16At(bytes, at);
}

inline int16_t Saturated(int32_t value) { return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX)); }

// A record read afresh into `r`, whose buffers keep their room: a run reads a dozen records,
// and allocating for each one costs more than the reading under the sanitizers.
inline void ReadReferenceInto(ReferenceRecord& r, std::string_view mst, std::string_view xrf, int32_t next_mfn,
                              LeaderLayout layout, int32_t mfn, int pointer_shift = 0) {
  std::vector<DirectoryEntry> directory = std::move(r.directory);
  std::vector<FieldEntry> entries = std::move(r.entries);
  std::string data = std::move(r.data);
  directory.clear();
  entries.clear();
  data.clear();
  r = ReferenceRecord{};
  r.directory = std::move(directory);
  r.entries = std::move(entries);
  r.data = std::move(data);
  if (mfn < 1 || mfn >= next_mfn) {
    r.out_of_range = true;
    return;
  }
  const int64_t index = static_cast<int64_t>(mfn) - 1;
  const int64_t xrf_block = index / kXrfEntriesPerBlock + 1;
  const int64_t entry = index % kXrfEntriesPerBlock + 1;
  if (static_cast<int64_t>(xrf.size()) < xrf_block * kBlockSize) {
    r.xrf_block_missing = true;
    return;
  }
  const int32_t pointer = Int32At(xrf, (xrf_block - 1) * kBlockSize + 4 * entry);
  if (pointer == -2048) {
    r.status = 2;
    r.block = -1;
    r.position = 1;
    MadeUpLeader(mfn, r);
    return;
  }
  const int64_t place = (pointer < 0 ? -static_cast<int64_t>(pointer) : pointer) << pointer_shift;
  if (place / 2048 == 0) {
    r.status = 3;
    r.position = 1;
    MadeUpLeader(mfn, r);
    return;
  }
  r.block = static_cast<int32_t>(place / 2048);
  r.position = static_cast<int32_t>(place % 2048) + 1;
  if (r.position > kWindowSize) {
    r.position -= kWindowSize;
  } else if (r.position > kBlockSize) {
    r.position -= kBlockSize;
  }
  const int64_t at = (static_cast<int64_t>(r.block) - 1) * kBlockSize + r.position - 1;
  const LayoutFacts& facts = FactsOf(layout);
  const int size = facts.leader_size;
  const auto number = [&](int64_t base, ::NumberAt where) { return NumberOf(mst, base + where.offset, where.width); };
  RecordLeader& l = r.leader;
  l.Mfn = Int32At(mst, at);
  l.RecordLength = Saturated(number(at, facts.record_length));
  l.BackBlock = number(at, facts.back_block);
  l.BackOffset = Saturated(number(at, facts.back_offset));
  l.DataOffset = Saturated(number(at, facts.data_offset));
  l.EntryCount = Saturated(number(at, facts.entry_count));
  l.LeaderStatus = Saturated(number(at, facts.leader_status));
  const int32_t header = size + facts.entry_size * static_cast<int32_t>(l.EntryCount);
  l.HeaderLength = static_cast<int16_t>(std::clamp<int32_t>(header, INT16_MIN, INT16_MAX));
  r.status = l.LeaderStatus == 0 ? 0 : 1;

  const int kept = std::clamp<int>(l.EntryCount, 0, kMaxDirectoryEntries);
  r.directory.reserve(static_cast<size_t>(kept));
  r.entries.reserve(static_cast<size_t>(kept));
  r.data.reserve(kFieldDataSize);
  for (int i = 0; i < kept; ++i) {
    const int64_t e = at + size + int64_t{facts.entry_size} * i;
    r.directory.push_back(DirectoryEntry{static_cast<int16_t>(number(e, facts.tag)), Saturated(number(e, facts.position)),
                                         Saturated(number(e, facts.length))});
  }
  int64_t next = at + header;
  for (int j = 0; j < kept; ++j) {
    const DirectoryEntry& dir = r.directory[static_cast<size_t>(j)];
    const int32_t room = kFieldDataSize - static_cast<int32_t>(r.data.size());
    const int32_t taken = std::clamp<int32_t>(dir.Length, 0, room);
    const auto fill = static_cast<int16_t>(r.data.size() + 1);
    // The bytes in the file in one piece, the rest (past its end) as zeros.
    const int64_t size_held = static_cast<int64_t>(mst.size());
    const int64_t held = std::clamp<int64_t>(size_held - next, 0, taken);
    if (held > 0) r.data.append(mst.substr(static_cast<size_t>(next), static_cast<size_t>(held)));
    r.data.append(static_cast<size_t>(taken - held), '\0');
    next += taken;
    r.entries.push_back(FieldEntry{dir.Tag, fill, dir.Length > taken ? static_cast<int16_t>(taken) : dir.Length});
  }
  r.field_count = l.EntryCount > 0 ? static_cast<uint8_t>(std::min<int32_t>(l.EntryCount & 0xFF, kept)) : 0;
}

inline ReferenceRecord ReadReference(std::string_view mst, std::string_view xrf, int32_t next_mfn, LeaderLayout layout,
                                     int32_t mfn, int pointer_shift = 0) {
  ReferenceRecord r;
  ReadReferenceInto(r, mst, xrf, next_mfn, layout, mfn, pointer_shift);
  return r;
}

// Empty when the handle holds what the plain reading says; else the first difference.
inline std::string CompareWithReference(const ReferenceRecord& r, const DatabaseHandle& db) {
  const auto differs = [](const char* what, long long got, long long want) {
    return std::string(what) + " is " + std::to_string(got) + ", the file says " + std::to_string(want);
  };
  if (db.Status != r.status) return differs("the status", db.Status, r.status);
  if (r.out_of_range) {
    if (db.RecordBlock != 0 || db.RecordPosition != 0) return "an MFN out of range left a place in the handle";
    return "";
  }
  if (db.RecordBlock != r.block) return differs("the record's block", db.RecordBlock, r.block);
  if (db.RecordPosition != r.position) return differs("the record's position", db.RecordPosition, r.position);
  const RecordLeader& l = db.Leader;
  if (l.Mfn != r.leader.Mfn) return differs("the leader's Mfn", l.Mfn, r.leader.Mfn);
  if (l.RecordLength != r.leader.RecordLength) return differs("RecordLength", l.RecordLength, r.leader.RecordLength);
  if (l.BackBlock != r.leader.BackBlock) return differs("BackBlock", l.BackBlock, r.leader.BackBlock);
  if (l.BackOffset != r.leader.BackOffset) return differs("BackOffset", l.BackOffset, r.leader.BackOffset);
  if (l.DataOffset != r.leader.DataOffset) return differs("DataOffset", l.DataOffset, r.leader.DataOffset);
  if (l.EntryCount != r.leader.EntryCount) return differs("EntryCount", l.EntryCount, r.leader.EntryCount);
  if (l.LeaderStatus != r.leader.LeaderStatus) return differs("LeaderStatus", l.LeaderStatus, r.leader.LeaderStatus);
  if (l.HeaderLength != r.leader.HeaderLength) return differs("HeaderLength", l.HeaderLength, r.leader.HeaderLength);
  for (size_t i = 0; i < r.directory.size(); ++i) {
    const DirectoryEntry& got = db.DirEntries[i];
    const DirectoryEntry& want = r.directory[i];
    if (got.Tag != want.Tag || got.Position != want.Position || got.Length != want.Length) {
      return "directory entry " + std::to_string(i + 1) + " differs from the file";
    }
  }
  const FieldTable& f = db.Fields;
  if (f.FieldCount != r.field_count) return differs("FieldCount", f.FieldCount, r.field_count);
  if (f.FillPosition != static_cast<int16_t>(r.data.size() + 1)) {
    return differs("FillPosition", f.FillPosition, static_cast<long long>(r.data.size() + 1));
  }
  if (std::string_view(reinterpret_cast<const char*>(f.Data), r.data.size()) != r.data) {
    return "the field data differs from the file's bytes";
  }
  for (size_t j = 0; j < r.entries.size(); ++j) {
    const FieldEntry& got = f.Entries[j];
    const FieldEntry& want = r.entries[j];
    if (got.Tag != want.Tag || got.Position != want.Position || got.Length != want.Length) {
      return "field entry " + std::to_string(j + 1) + " differs from the file";
    }
  }
  for (int i = 1; i <= f.FieldCount; ++i) {
    const FieldEntry& want = r.entries[static_cast<size_t>(i - 1)];
    const size_t n = static_cast<size_t>(std::clamp<int>(want.Length, 0, kShortTextCapacity));
    const ShortText text = FieldText(static_cast<uint8_t>(i), db);
    if (text.View() != std::string_view(r.data).substr(static_cast<size_t>(want.Position - 1), n)) {
      return "FieldText(" + std::to_string(i) + ") differs from the field's first bytes";
    }
  }
  return "";
}

}  // namespace fuzz
