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

// Where a pointer's magnitude places a record: its block, and the 1-based position in the
// two-block window loaded from that block. Offset parts of 512 and above carry flag bits; they
// fold back into the window without changing the block.
struct RecordPlace {
  int64_t block;
  int32_t position;
};

inline RecordPlace SplitPointer(int32_t pointer) {
  // 64 bits, so that the smallest pointer has a magnitude too.
  const int64_t place = pointer < 0 ? -static_cast<int64_t>(pointer) : pointer;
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
