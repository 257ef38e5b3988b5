// The facts of the CDS/ISIS files that every reader of them shares: the block size, the layouts
// of leaders and directory entries and their one decoding, how a cross-reference pointer packs
// a place, and which MFNs exist. Nothing here knows of the open database or its window.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/little_endian.h"

constexpr int kBlockSize = 512;
constexpr int kXrfEntriesPerBlock = 127;

// The record leader: 18 bytes, or 20 where two bytes of padding follow RecordLength. A
// directory entry is three 16-bit numbers: tag, position, length.
constexpr int kClassicLeaderSize = 18;
constexpr int kPaddedLeaderSize = 20;
constexpr int kDirectoryEntrySize = 6;

// The layouts of records met in real files. Classic: the 18-byte leader above. Padded: the
// 20-byte one. FFI: a leader of 22 bytes whose RecordLength and DataOffset are 32-bit, and
// directory entries of 10 bytes with 32-bit positions and lengths. FFI aligned: the same with
// every number on a 4-byte boundary, a leader of 24 bytes and entries of 12. The FFI files say
// so in their control record's MasterType, whose high byte is the pointers' shift (below).
enum class LeaderLayout : uint8_t { kClassic = 0, kPadded = 1, kFfi = 2, kFfiAligned = 3 };

// Where a layout keeps a number: its offset in the leader or entry, and its width (2 or 4).
struct NumberAt {
  uint8_t offset;
  uint8_t width;
};

struct LayoutFacts {
  int leader_size;
  // Mfn is always the leader's first 4 bytes.
  NumberAt record_length, back_block, back_offset, data_offset, entry_count, leader_status;
  int entry_size;
  NumberAt tag, position, length;
};

inline constexpr LayoutFacts kLayoutFacts[] = {
    // classic
    {18, {4, 2}, {6, 4}, {10, 2}, {12, 2}, {14, 2}, {16, 2}, 6, {0, 2}, {2, 2}, {4, 2}},
    // padded: two bytes after RecordLength
    {20, {4, 2}, {8, 4}, {12, 2}, {14, 2}, {16, 2}, {18, 2}, 6, {0, 2}, {2, 2}, {4, 2}},
    // FFI
    {22, {4, 4}, {8, 4}, {12, 2}, {14, 4}, {18, 2}, {20, 2}, 10, {0, 2}, {2, 4}, {6, 4}},
    // FFI aligned: two bytes after BackOffset and after the tag
    {24, {4, 4}, {8, 4}, {12, 2}, {16, 4}, {20, 2}, {22, 2}, 12, {0, 2}, {4, 4}, {8, 4}},
};

inline constexpr int kLargestLeaderSize = 24;
inline constexpr int kLargestEntrySize = 12;

constexpr const LayoutFacts& FactsOf(LeaderLayout layout) { return kLayoutFacts[static_cast<int>(layout)]; }

// A cross-reference pointer is block × 2048 + offset; -2048 (block -1, offset 0) marks a
// physically deleted record.
constexpr int32_t kPointerBlockUnit = 2048;
constexpr int32_t kPhysicallyDeletedPointer = -kPointerBlockUnit;

// A number of a leader or entry at its width.
inline int32_t NumberIn(const uint8_t* bytes, NumberAt at) {
  return at.width == 4 ? Int32At(bytes + at.offset) : Int16At(bytes + at.offset);
}

// A record's leader as the readers hold it. The FFI layouts' 32-bit RecordLength, BackOffset,
// DataOffset and EntryCount are held as the nearest 16-bit values: nothing reads them to find
// a byte but EntryCount, whose 16-bit value is the whole of it in every layout.
struct RecordLeader {
  int32_t Mfn;
  int16_t RecordLength;
  int32_t BackBlock;
  int16_t BackOffset;
  int16_t DataOffset;
  int16_t EntryCount;
  int16_t LeaderStatus;
  int16_t HeaderLength;  // computed: where the field data begins within the record
};

// A directory entry cut to 16 bits, as the browser's reader keeps its 200.
struct DirectoryEntry {
  int16_t Tag;
  int16_t Position;
  int16_t Length;
};

// A directory entry at the width the file stores it: FFI positions and lengths are 32-bit.
// Readers of whole fields take these.
struct WideDirectoryEntry {
  int16_t Tag;
  int32_t Position;
  int32_t Length;
};

inline int16_t Saturate16(int32_t value) { return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX)); }

// The one decoding of a leader's bytes (leader_size of them) and of a directory entry's
// (entry_size): every reader of records, the browser's and the export's, goes through these.
// With the facts known when compiling they come down to plain loads (inlined always, so
// that they are known). HeaderLength is left 0.
[[gnu::always_inline]] inline RecordLeader LeaderFromBytes(const uint8_t* bytes, const LayoutFacts& facts) {
  return RecordLeader{Int32At(bytes),
                      Saturate16(NumberIn(bytes, facts.record_length)),
                      NumberIn(bytes, facts.back_block),
                      Saturate16(NumberIn(bytes, facts.back_offset)),
                      Saturate16(NumberIn(bytes, facts.data_offset)),
                      Saturate16(NumberIn(bytes, facts.entry_count)),
                      Saturate16(NumberIn(bytes, facts.leader_status)),
                      0};
}

inline WideDirectoryEntry EntryFromBytes(const uint8_t* bytes, const LayoutFacts& facts) {
  return WideDirectoryEntry{static_cast<int16_t>(NumberIn(bytes, facts.tag)), NumberIn(bytes, facts.position),
                            NumberIn(bytes, facts.length)};
}

// 0 active, 1 logically deleted, 2 physically deleted, 3 absent. A leader's status says 0 or 1.
using RecordStatus = uint8_t;
inline RecordStatus StatusOfLeader(const RecordLeader& leader) { return leader.LeaderStatus == 0 ? 0 : 1; }

// Where a pointer's magnitude places a record: its block, and the 1-based position in the
// two-block window loaded from that block. Offset parts of 512 and above carry flag bits; they
// fold back into the window without changing the block. The FFI files keep their records on
// boundaries of 2^shift bytes and store the place shifted right by that much.
struct RecordPlace {
  int64_t block;
  int32_t position;
};

// The shifts an FFI file may state: records on boundaries of 2 to 512 bytes. Anything larger
// would be no place within a block, and would overflow the block numbers.
constexpr int kLargestPointerShift = 9;

inline RecordPlace SplitPointer(int32_t pointer, int shift = 0) {
  // 64 bits, so that the smallest pointer has a magnitude too.
  const int64_t place = (pointer < 0 ? -static_cast<int64_t>(pointer) : pointer) << shift;
  int32_t position = static_cast<int32_t>(place % kPointerBlockUnit) + 1;
  if (position > 2 * kBlockSize) {
    position -= 2 * kBlockSize;
  } else if (position > kBlockSize) {
    position -= kBlockSize;
  }
  return RecordPlace{place / kPointerBlockUnit, position};
}

// The MFNs of a database run from 1 to NextMfn - 1; wide, since a NextMfn of -2147483648 has
// no predecessor in 32 bits. Below 1 when there is no record.
inline int64_t LastMfn(int32_t next_mfn) { return static_cast<int64_t>(next_mfn) - 1; }
