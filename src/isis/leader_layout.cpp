// Deciding the leader layout of an open database from its first records.
#include "isis/leader_layout.h"

#include <cstring>

#include "isis/file_format.h"

namespace {

constexpr int kProbeBytes = kPaddedLeaderSize;
constexpr int kWindowBytes = 2 * kBlockSize;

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
  return entry_count >= 0 && data_offset == kClassicLeaderSize + shift + kDirectoryEntrySize * entry_count;
}

struct Tally {
  int looked = 0;
  int classic = 0;
  int padded = 0;
};

// Looks at the record a positive pointer names, in the window when it is there.
void LookAt(int32_t pointer, const LayoutEvidence& evidence, Tally& tally) {
  // The window position, folded as the reader folds it.
  const RecordPlace place = SplitPointer(pointer);
  if (place.block < 1) return;  // names no block
  uint8_t leader[kProbeBytes];
  if (place.block == evidence.window_block && place.position + kProbeBytes - 1 <= kWindowBytes) {
    std::memcpy(leader, evidence.window + place.position - 1, kProbeBytes);
  } else {
    ReadAside(*evidence.mst, (place.block - 1) * kBlockSize + place.position - 1, leader, kProbeBytes);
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

LeaderLayout DecideLeaderLayout(const LayoutEvidence& evidence) {
  Tally tally;
  uint8_t other[kBlockSize];
  const int64_t last = LastMfn(evidence.next_mfn);
  constexpr int32_t kLastProbed = kLayoutProbeXrfBlocks * kXrfEntriesPerBlock;
  for (int32_t mfn = 1; mfn <= last && mfn <= kLastProbed && tally.looked < kLayoutProbeRecords; ++mfn) {
    const int32_t block = (mfn - 1) / kXrfEntriesPerBlock + 1;
    const int32_t entry = (mfn - 1) % kXrfEntriesPerBlock + 1;
    const bool held = block == evidence.xrf_block;
    if (!held && entry == 1) ReadAside(*evidence.xrf, static_cast<int64_t>(block - 1) * kBlockSize, other, kBlockSize);
    const int32_t pointer = Int32At((held ? evidence.xrf_bytes : other) + 4 * entry);
    if (pointer > 0) LookAt(pointer, evidence, tally);
  }
  return Verdict(tally);
}
