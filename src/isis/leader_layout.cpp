// Deciding the leader layout of an open database from its first records.
#include "isis/leader_layout.h"

#include <cstring>

#include "isis/file_format.h"

namespace {

constexpr int kProbeBytes = kLargestLeaderSize;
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

bool Follows(const uint8_t* leader, LeaderLayout layout) {
  const LayoutFacts& facts = FactsOf(layout);
  const int64_t data_offset = NumberIn(leader, facts.data_offset);
  const int64_t entry_count = NumberIn(leader, facts.entry_count);
  return entry_count >= 0 && data_offset == facts.leader_size + int64_t{facts.entry_size} * entry_count;
}

// The records looked at with one pointer shift, and how many follow each of two layouts.
struct Tally {
  LeaderLayout first;
  LeaderLayout second;
  int looked = 0;
  int follow_first = 0;
  int follow_second = 0;
};

// Looks at the record a positive pointer names, in the window when it is there.
void LookAt(int32_t pointer, int shift, const LayoutEvidence& evidence, Tally& tally) {
  // The window position, folded as the reader folds it.
  const RecordPlace place = SplitPointer(pointer, shift);
  if (place.block < 1) return;  // names no block
  uint8_t leader[kProbeBytes];
  if (place.block == evidence.window_block && place.position + kProbeBytes - 1 <= kWindowBytes) {
    std::memcpy(leader, evidence.window + place.position - 1, kProbeBytes);
  } else {
    ReadAside(*evidence.mst, (place.block - 1) * kBlockSize + place.position - 1, leader, kProbeBytes);
  }
  ++tally.looked;
  if (Follows(leader, tally.first)) ++tally.follow_first;
  if (Follows(leader, tally.second)) ++tally.follow_second;
}

// The first records that positive pointers of the first cross-reference blocks name.
void Probe(int shift, const LayoutEvidence& evidence, Tally& tally) {
  uint8_t other[kBlockSize];
  const int64_t last = LastMfn(evidence.next_mfn);
  constexpr int32_t kLastProbed = kLayoutProbeXrfBlocks * kXrfEntriesPerBlock;
  for (int32_t mfn = 1; mfn <= last && mfn <= kLastProbed && tally.looked < kLayoutProbeRecords; ++mfn) {
    const int32_t block = (mfn - 1) / kXrfEntriesPerBlock + 1;
    const int32_t entry = (mfn - 1) % kXrfEntriesPerBlock + 1;
    const bool held = block == evidence.xrf_block;
    if (!held && entry == 1) ReadAside(*evidence.xrf, static_cast<int64_t>(block - 1) * kBlockSize, other, kBlockSize);
    const int32_t pointer = Int32At((held ? evidence.xrf_bytes : other) + 4 * entry);
    if (pointer > 0) LookAt(pointer, shift, evidence, tally);
  }
}

// Clearly: most records follow it, and for at least half of them it is the only one that fits.
bool ClearlyWins(int winner, int other, int looked) {
  return looked > 0 && 4 * winner >= 3 * looked && 2 * (winner - other) >= looked;
}

LayoutDecision ClassicOrPadded(const LayoutEvidence& evidence) {
  Tally tally{LeaderLayout::kClassic, LeaderLayout::kPadded};
  Probe(0, evidence, tally);
  const bool padded = ClearlyWins(tally.follow_second, tally.follow_first, tally.looked);
  return LayoutDecision{padded ? LeaderLayout::kPadded : LeaderLayout::kClassic, 0, true};
}

}  // namespace

LayoutDecision DecideLeaderLayout(const LayoutEvidence& evidence) {
  if (evidence.master_type == 0) return ClassicOrPadded(evidence);

  const uint16_t type = static_cast<uint16_t>(evidence.master_type);
  const int shift = type >> 8;
  const bool ffi_candidate = (type & 0xFF) == 0 && shift >= 1 && shift <= kLargestPointerShift;
  Tally classic{LeaderLayout::kClassic, LeaderLayout::kPadded};
  Probe(0, evidence, classic);
  Tally ffi{LeaderLayout::kFfi, LeaderLayout::kFfiAligned};
  // Files made on Linux by the FFI tools: shifted pointers to records of 18 or 20 bytes.
  Tally shifted{LeaderLayout::kClassic, LeaderLayout::kPadded};
  if (ffi_candidate) {
    Probe(shift, evidence, ffi);
    Probe(shift, evidence, shifted);
  }

  const uint8_t ffi_shift = static_cast<uint8_t>(ffi_candidate ? shift : 0);
  if (classic.looked == 0 && ffi.looked == 0) {
    return LayoutDecision{ffi_candidate ? LeaderLayout::kFfi : LeaderLayout::kClassic, ffi_shift, true};
  }
  if (ClearlyWins(ffi.follow_first, ffi.follow_second, ffi.looked)) return {LeaderLayout::kFfi, ffi_shift, true};
  if (ClearlyWins(ffi.follow_second, ffi.follow_first, ffi.looked)) return {LeaderLayout::kFfiAligned, ffi_shift, true};
  if (ClearlyWins(shifted.follow_second, shifted.follow_first, shifted.looked)) return {LeaderLayout::kPadded, ffi_shift, true};
  if (ClearlyWins(shifted.follow_first, shifted.follow_second, shifted.looked)) return {LeaderLayout::kClassic, ffi_shift, true};
  // Records of 18 or 20 bytes behind a MasterType of another kind: taken when they clearly are.
  if (ClearlyWins(classic.follow_first, classic.follow_second, classic.looked)) return {LeaderLayout::kClassic, 0, true};
  if (ClearlyWins(classic.follow_second, classic.follow_first, classic.looked)) return {LeaderLayout::kPadded, 0, true};
  return LayoutDecision{LeaderLayout::kClassic, 0, false};
}
