// Deciding the leader layout of an open database from its first records.
#include "isis/leader_layout.h"

#include <cstring>

namespace {

constexpr int kProbeBytes = 20;

int32_t Int16At(const uint8_t* at) {
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8));
}

int32_t Int32At(const uint8_t* at) {
  return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                              static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}

// Reads `count` bytes from byte `offset` of a file, zeros where the file has none, and puts
// the file's position back: the probe must not change where the next block load reads.
void ReadAside(DosFile& file, int64_t offset, uint8_t* out, size_t count) {
  std::memset(out, 0, count);
  const int64_t saved = file.position;
  file.position = offset;
  size_t got = 0;
  DosReadBytes(&file, out, count, &got);
  file.position = saved;
}

bool Follows(const uint8_t* leader, int shift) {
  const int32_t data_offset = Int16At(leader + 12 + shift);
  const int32_t entry_count = Int16At(leader + 14 + shift);
  return entry_count >= 0 && data_offset == 18 + shift + 6 * entry_count;
}

struct Tally {
  int looked = 0;
  int classic = 0;
  int padded = 0;
};

// Looks at the record a positive pointer names, in the window when it is there.
void LookAt(int32_t pointer, DatabaseHandle& db, Tally& tally) {
  const int32_t block = pointer / 2048;
  if (block < 1) return;  // names no block
  int32_t position = pointer % 2048 + 1;  // the window position, folded as the reader folds it
  if (position > kWindowSize) {
    position -= kWindowSize;
  } else if (position > kBlockSize) {
    position -= kBlockSize;
  }
  uint8_t leader[kProbeBytes];
  if (block == db.WindowBlock && position + kProbeBytes - 1 <= kWindowSize) {
    std::memcpy(leader, db.Window + position - 1, kProbeBytes);
  } else {
    ReadAside(db.MstFile, (static_cast<int64_t>(block) - 1) * kBlockSize + position - 1, leader, kProbeBytes);
  }
  ++tally.looked;
  if (Follows(leader, 0)) ++tally.classic;
  if (Follows(leader, 2)) ++tally.padded;
}

LeaderLayout Verdict(const Tally& tally) {
  if (tally.looked == 0) return LeaderLayout::kClassic;
  // Clearly: most records follow it, and for at least half of them it is the only one that fits.
  const bool padded_wins =
      4 * tally.padded >= 3 * tally.looked && 2 * (tally.padded - tally.classic) >= tally.looked;
  return padded_wins ? LeaderLayout::kPadded : LeaderLayout::kClassic;
}

}  // namespace

LeaderLayout DecideLeaderLayout(DatabaseHandle& db) {
  Tally tally;
  uint8_t other[kBlockSize];
  // Wide: a NextMfn of -2147483648 has no predecessor in 32 bits.
  const int64_t last = static_cast<int64_t>(NextMfn(db)) - 1;
  constexpr int32_t kLastProbed = kLayoutProbeXrfBlocks * kXrfEntriesPerBlock;
  for (int32_t mfn = 1; mfn <= last && mfn <= kLastProbed && tally.looked < kLayoutProbeRecords; ++mfn) {
    const int32_t block = (mfn - 1) / kXrfEntriesPerBlock + 1;
    const int32_t entry = (mfn - 1) % kXrfEntriesPerBlock + 1;
    const bool held = block == db.LoadedXrfBlock;
    if (!held && entry == 1) ReadAside(db.XrfFile, static_cast<int64_t>(block - 1) * kBlockSize, other, kBlockSize);
    const int32_t pointer = Int32At((held ? db.XrfBlock : other) + 4 * entry);
    if (pointer > 0) LookAt(pointer, db, tally);
  }
  return Verdict(tally);
}
