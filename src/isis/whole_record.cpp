#include "isis/whole_record.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

#include "isis/file_format.h"
#include "isis/record_reader.h"
#include "platform/halt.h"

namespace {

// Zero bytes that a record's field data may take from past the end of the master file: the
// browser's field table holds no more. A damaged directory can claim 32767 fields of 32767
// bytes, a gigabyte that no file holds; the fields are cut where this runs out.
constexpr int64_t kMostBytesPastTheEnd = 8000;
// The cross-reference window's reads: 32 blocks, 4064 MFNs.
constexpr size_t kXrfReadBytes = 32 * kBlockSize;

template <LeaderLayout kLayout>
using LayoutConstant = std::integral_constant<LeaderLayout, kLayout>;

// Runs `read` with the layout as a constant, so that the leader's and entries' decoding comes
// down to plain loads at the offsets of that layout.
template <class Read>
auto WithLayout(LeaderLayout layout, Read&& read) {
  switch (layout) {
    case LeaderLayout::kPadded:
      return read(LayoutConstant<LeaderLayout::kPadded>{});
    case LeaderLayout::kFfi:
      return read(LayoutConstant<LeaderLayout::kFfi>{});
    case LeaderLayout::kFfiAligned:
      return read(LayoutConstant<LeaderLayout::kFfiAligned>{});
    case LeaderLayout::kClassic:
      break;
  }
  return read(LayoutConstant<LeaderLayout::kClassic>{});
}

// What the browser's field table holds of the first `in_table` fields, for a record whose
// fields do not all fit it whole: the fields one after the other until its 8000 bytes are taken,
// at most 255 bytes of each listed; a field of more than 255 bytes in the table, or one the
// table's end cut short, is one the table cut. Returns the table's bytes taken.
int32_t ListAsTableHolds(WholeField* field, int64_t in_table) {
  int32_t fill = 0;
  for (int64_t i = 0; i < in_table; ++i) {
    const int32_t length = field[i].length;
    // FieldTableTakes(length, fill), the length being at least 0 and the fill at most the
    // table's size already: one comparison instead of the clamp's two.
    const int32_t taken = std::min(length, kFieldDataSize - fill);
    fill += taken;
    field[i].listed = static_cast<uint8_t>(std::min(taken, kShortTextCapacity));
    field[i].listed_cut = taken > kShortTextCapacity || taken < length;
  }
  return fill;
}

// The directory's entries as fields, each field's bytes where they stand should the data
// follow the directory in the same bytes; returns the bytes they claim. With kListing, what
// the browser's field table holds of each field (ListAsTableHolds): while the fields fit the
// table whole, as nearly every record's do, that is each field's first 255 bytes, set in the
// same pass without the table's running fill; the others are settled after it. Fields past the
// table's 200 list nothing.
// Inline in the readers; a function of its own in the fuzz build, whose coverage list leaves
// its loop uncounted (a damaged directory's 32,767 entries would grow the corpus by their trip
// count alone).
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
#define DIRECTORY_LOOP [[gnu::noinline]]
#else
#define DIRECTORY_LOOP [[gnu::always_inline]] inline
#endif

template <LeaderLayout kLayout, bool kListing = false>
DIRECTORY_LOOP int64_t TakeDirectory(const uint8_t* directory, int64_t count, WholeRecord* record) {
  constexpr LayoutFacts kFacts = FactsOf(kLayout);
  record->fields.resize(static_cast<size_t>(count));
  WholeField* field = record->fields.data();
  const uint8_t* const bytes = directory + kFacts.entry_size * count;
  const uint8_t* at = bytes;
  // Four entries a turn, the loop's own steps shared by them.
#pragma GCC unroll 4
  for (WholeField* f = field; f != field + count; ++f, directory += kFacts.entry_size) {
    const WideDirectoryEntry entry = EntryFromBytes(directory, kFacts);
    // A jump rather than a clamp: only a damaged directory has a length below 0, and the
    // clamp's zero took an instruction of its own at every field.
    int32_t length = entry.Length;
    if (length < 0) [[unlikely]] length = 0;
    f->bytes = at;
    f->length = length;
    f->tag = entry.Tag;
    // Only a listing's reading reads `listed` and `listed_cut`: the others leave them unset.
    if constexpr (kListing) {
      f->listed = static_cast<uint8_t>(std::min(length, kShortTextCapacity));
      f->listed_cut = length > kShortTextCapacity;
    }
    at += length;
  }
  const int64_t data = at - bytes;
  if constexpr (kListing) {
    const int64_t in_table = std::min<int64_t>(count, kMaxDirectoryEntries);
    const bool whole_in_table = data <= kFieldDataSize && count <= kMaxDirectoryEntries;
    record->listed_count = std::min<int>(static_cast<int>(count & 0xFF), static_cast<int>(in_table));
    record->listed_bytes = whole_in_table ? static_cast<int32_t>(data) : ListAsTableHolds(field, in_table);
  }
  return data;
}

// What the reader decided of the record, before any of its fields.
void StartFromReader(const DatabaseHandle& db, WholeRecord* record) {
  record->fields.clear();
  record->status = CurrentStatus(db);
  record->leader_mfn = db.Leader.Mfn;
  record->entry_count = db.Leader.EntryCount;
  record->listed_count = 0;
  record->listed_bytes = 0;
  record->field_bytes = 0;
  record->in_place = false;
  record->cut = false;
  record->claimed_bytes = 0;
}

// The reader's way, for every record the in-place reading leaves to it.
void ReadThroughReader(int32_t mfn, bool listing, DatabaseHandle& db, ReadWindow& mst, WholeRecord* record) {
  ReadRecord(mfn, !listing, db);
  if (listing) {
    StartFromReader(db, record);
  } else {
    GatherWholeFields(db, mst, record);
  }
}

// The leader, directory and fields of the record at the reader's place, in place; false when
// a window the reader would load does not lie in whole blocks of the file.
template <LeaderLayout kLayout, bool kListing>
bool ReadHeaderAndFieldsInPlace(const DatabaseHandle& db, ReadWindow& mst, WholeRecord* record) {
  constexpr LayoutFacts kFacts = FactsOf(kLayout);
  const int64_t start = RecordStart(db);
  // Every window from the record's block to the last one the reader would load must lie in
  // whole blocks of the file; the reader's zeros and errors at the end are its own to give.
  // A window ends at most a window past the byte it is loaded for, so a byte that far before
  // the end of the file needs no division to tell: nearly every record's.
  const auto whole = [&](int64_t end) {
    return end + kWindowSize <= mst.file_size || LoadedWindowEnd(db, end - 1) <= mst.file_size;
  };
  if (!whole(start + kFacts.leader_size)) return false;
  const RecordLeader leader = LeaderFromBytes(WindowBytes(mst, start, kFacts.leader_size), kFacts);
  const int16_t count = leader.EntryCount;
  record->fields.clear();
  record->field_bytes = 0;
  if (count > 0) {
    const int64_t header = kFacts.leader_size + int64_t{kFacts.entry_size} * count;
    // A directory that runs past the whole blocks leaves the record to the reader whatever
    // its entries say: a damaged one may claim 32,767 of them.
    if (!whole(start + header + 1)) return false;
    const uint8_t* directory = WindowBytes(mst, start + kFacts.leader_size, header - kFacts.leader_size);
    const int64_t data = TakeDirectory<kLayout, kListing>(directory, count, record);
    // A large record is the reader's, whose window and cut hold it.
    if (data > kMostInPlaceRecordBytes) return false;
    record->field_bytes = data;
    // The reader loads the window of the first data byte even when there is no data.
    if (!whole(start + header + std::max<int64_t>(data, 1))) return false;
    // Mostly the window holds the data too, and the fields point into it already; otherwise
    // it reads again, and the fields lie in its new bytes.
    if (start + header + data > mst.start + mst.length) {
      const uint8_t* bytes = WindowBytes(mst, start + header, data);
      for (WholeField& f : record->fields) {
        f.bytes = bytes;
        bytes += f.length;
      }
    }
  }
  record->in_place = true;
  record->cut = false;
  record->claimed_bytes = 0;
  record->status = StatusOfLeader(leader);
  record->leader_mfn = leader.Mfn;
  record->entry_count = count;
  if (!kListing || count <= 0) record->listed_count = 0;
  return true;
}

}  // namespace

void GatherWholeFields(const DatabaseHandle& db, ReadWindow& mst, WholeRecord* record) {
  StartFromReader(db, record);
  if (db.Status > 1) return;
  // Where the record lies and how its header is laid out are the reader's to say.
  const RecordExtent extent = CurrentRecordExtent(db);
  const uint8_t* directory = WindowBytes(mst, extent.start, extent.header_size) + extent.leader_size;
  const int64_t data = WithLayout(db.Layout, [&](auto layout) {
    return TakeDirectory<decltype(layout)::value>(directory, extent.entries, record);
  });

  if (RecordLoadsPartialBlock(db, data, mst.file_size)) {
    RunError(dos_error::kDiskRead, error_place::kReadMaster,
             std::string(db.MstFile.path) + ": " + DosErrorText(dos_error::kDiskRead));
  }

  // The fields the file holds, then zeros for what runs past its end (the window reads them
  // so), at most 8000 of them: each field is cut to what is left of that.
  const int64_t data_start = extent.start + extent.header_size;
  const int64_t held = std::max<int64_t>(0, mst.file_size - data_start);
  int64_t left = std::min(data, held + kMostBytesPastTheEnd);
  if (left > kMostWholeRecordBytes) {
    left = kMostWholeRecordBytes;
    record->cut = true;
    record->claimed_bytes = data;
  }
  const uint8_t* bytes = WindowBytes(mst, data_start, left);
  size_t kept = 0;
  for (WholeField& f : record->fields) {
    // A cut record ends with the field the cut fell in.
    if (record->cut && left == 0) break;
    f.length = static_cast<int32_t>(std::min<int64_t>(f.length, left));
    left -= f.length;
    f.bytes = bytes;
    bytes += f.length;
    record->field_bytes += f.length;
    ++kept;
  }
  record->fields.resize(kept);
}

void OpenRecordWindows(const DatabaseHandle& db, RecordWindows* windows) {
  OpenReadWindow(&windows->mst, db.MstFile.fd, db.MstSizeBytes, db.MstFile.path, error_place::kReadMaster);
  int64_t xrf_size = 0;
  if (DosFileSize(db.XrfFile, &xrf_size) != 0) xrf_size = 0;  // then every record goes to the reader
  OpenReadWindow(&windows->xrf, db.XrfFile.fd, xrf_size, db.XrfFile.path, error_place::kReadCrossReference,
                 kXrfReadBytes);
}

namespace {

// With kListing, what the browser's field table holds of each field too (WholeField::listed):
// a reading of its own, each simpler than one that asks at every record.
template <bool kListing>
[[gnu::always_inline]] inline bool ReadRecordInPlace(int32_t mfn, DatabaseHandle& db, RecordWindows& windows,
                                                     WholeRecord* record) {
  // The layouts whose records at every edge of blocks and files are compared with the reader's
  // (tests/isis/in_place_reading_test.cpp); the FFI files' records go to the reader.
  const bool compared_layout = db.Layout == LeaderLayout::kClassic || db.Layout == LeaderLayout::kPadded;
  if (!compared_layout || mfn < 1 || mfn >= NextMfn(db)) return false;
  // The reader's own steps to the record's place and status, over the block from the window.
  const int32_t xrf_block = LocateXrfEntry(mfn, db);
  if (xrf_block != db.LoadedXrfBlock) {
    const int64_t offset = (static_cast<int64_t>(xrf_block) - 1) * kBlockSize;
    if (offset < 0 || offset + kBlockSize > windows.xrf.file_size) return false;
    std::memcpy(db.XrfBlock, WindowBytes(windows.xrf, offset, kBlockSize), kBlockSize);
    db.LoadedXrfBlock = xrf_block;
  }
  // Should the reader have to take the record after all, it finds the block loaded and
  // decodes the pointer again.
  DecodeXrfPointer(db.XrfEntry, db);
  if (db.Status > 1) {
    // No leader in the file; the reader makes one up with the MFN asked for.
    record->fields.clear();
    record->field_bytes = 0;
    record->in_place = true;
    record->cut = false;
    record->claimed_bytes = 0;
    record->status = db.Status;
    record->leader_mfn = mfn;
    record->entry_count = 0;
    record->listed_count = 0;
    return true;
  }
  if (db.Layout == LeaderLayout::kPadded) {
    return ReadHeaderAndFieldsInPlace<LeaderLayout::kPadded, kListing>(db, windows.mst, record);
  }
  return ReadHeaderAndFieldsInPlace<LeaderLayout::kClassic, kListing>(db, windows.mst, record);
}

}  // namespace

bool ReadInPlace(int32_t mfn, bool listing, DatabaseHandle& db, RecordWindows& windows, WholeRecord* record) {
  return listing ? ReadRecordInPlace<true>(mfn, db, windows, record) : ReadRecordInPlace<false>(mfn, db, windows, record);
}

void ReadWholeRecord(int32_t mfn, bool listing, DatabaseHandle& db, RecordWindows& windows, WholeRecord* record) {
  const bool in_place =
      listing ? ReadRecordInPlace<true>(mfn, db, windows, record) : ReadRecordInPlace<false>(mfn, db, windows, record);
  if (!in_place) ReadThroughReader(mfn, listing, db, windows.mst, record);
}
