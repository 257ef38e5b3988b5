// The facts of the CDS/ISIS files that every reader of them shares: the block size, how numbers
// are stored, how a cross-reference pointer packs a place, the sizes of leaders and directory
// entries, and which MFNs exist. Nothing here knows of the open database or its window.
#pragma once

#include <cstdint>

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

inline const LayoutFacts& FactsOf(LeaderLayout layout) { return kLayoutFacts[static_cast<int>(layout)]; }

// A cross-reference pointer is block × 2048 + offset; -2048 (block -1, offset 0) marks a
// physically deleted record.
constexpr int32_t kPointerBlockUnit = 2048;
constexpr int32_t kPhysicallyDeletedPointer = -kPointerBlockUnit;

// Numbers in both files are little-endian two's complement, all signed.
inline int16_t Int16At(const uint8_t* at) {
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8));
}

inline int32_t Int32At(const uint8_t* at) {
  return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                              static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}

inline void PutInt16(uint8_t* at, int16_t value) {
  const uint16_t bits = static_cast<uint16_t>(value);
  at[0] = static_cast<uint8_t>(bits);
  at[1] = static_cast<uint8_t>(bits >> 8);
}

inline void PutInt32(uint8_t* at, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int k = 0; k < 4; ++k) at[k] = static_cast<uint8_t>(bits >> (8 * k));
}

// A number of a leader or entry at its width.
inline int32_t NumberIn(const uint8_t* bytes, NumberAt at) {
  return at.width == 4 ? Int32At(bytes + at.offset) : Int16At(bytes + at.offset);
}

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
