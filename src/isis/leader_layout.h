// The layout of the records' leaders, decided once at opening from the records themselves:
// the classic 18-byte leader, or the 20-byte one with two bytes of padding after RecordLength
// that some of today's tools write. The decision is internal to the reader; nothing shown
// depends on it. It looks only at what the opening hands it (the two files and the blocks just
// loaded), not at the database handle, which holds its result.
#pragma once

#include <cstdint>

#include "isis/file_format.h"
#include "platform/dos_file.h"

// At most this many records are looked at: the first ones that positive pointers of the first
// few cross-reference blocks name.
constexpr int kLayoutProbeRecords = 8;
constexpr int kLayoutProbeXrfBlocks = 4;

// What the opening has loaded when the layout is decided: both files, the two master-file
// blocks in the window from `window_block` on, the cross-reference block numbered `xrf_block`,
// and the control record's NextMfn.
struct LayoutEvidence {
  DosFile* mst;
  DosFile* xrf;
  const uint8_t* window;  // two blocks
  int32_t window_block;
  const uint8_t* xrf_bytes;  // one block
  int32_t xrf_block;
  int32_t next_mfn;
  int16_t master_type;
};

// What the opening learns: the layout, the pointers' shift, and whether the layout could be
// told at all (when not, the layout is the classic one, as the records would be read without
// the probe, and an export refuses to write what that reading makes of them).
struct LayoutDecision {
  LeaderLayout layout;
  uint8_t pointer_shift;
  bool told;
};

// Looks at the leaders of the first records and says which layout they follow. A record
// follows a layout when its DataOffset is the layout's leader size plus EntryCount entries
// (classic: DataOffset at offset 12 is 18 + 6 × EntryCount at 14; padded: the same two bytes
// later with 20); a record may fit two by chance, or none when it is damaged.
//
// MasterType 0: the padded layout is taken only when it clearly wins: at least three quarters
// of the records looked at follow it, and it outnumbers the classic layout by at least half of
// them. Anything else, a database with no record to look at included, stays classic, and is
// told.
//
// Any other MasterType: when its low byte is 0 and its high byte, the pointers' shift, is 1 to
// kLargestPointerShift, the candidates are, in this order, the FFI layouts, then the padded and
// the classic layout with pointers so shifted (Linux-made files such as gnoctrl: MasterType
// 1536 over 20-byte leaders); the classic and padded layouts with unshifted pointers always are.
// The first candidate that clearly wins, by the same rule, is taken.
// No record to look at: FFI when it is a candidate, else classic, told either way (nothing will
// be read). No clear winner: classic, not told.
//
// Records whose leaders lie in the window cost nothing; others cost one read of 20 bytes each,
// and cross-reference blocks after the first one read each. The loaded blocks and where both
// files stand are left exactly as they were, so reading afterwards costs the same as without
// the probe. Nothing here fails: bytes a file lacks read as zeros.
LayoutDecision DecideLeaderLayout(const LayoutEvidence& evidence);
