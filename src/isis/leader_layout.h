// The layout of the records' leaders, decided once at opening from the records themselves:
// the classic 18-byte leader, or the 20-byte one with two bytes of padding after RecordLength
// that some of today's tools write. The decision is internal to the reader; nothing shown
// depends on it. It looks only at what the opening hands it (the two files and the blocks just
// loaded), not at the database handle, which holds its result.
#pragma once

#include <cstdint>

#include "platform/dos_file.h"

// How the records' leaders are laid out: the classic 18-byte leader, or the 20-byte one that
// pads two bytes after RecordLength (written by most of today's Linux tools).
enum class LeaderLayout : uint8_t { kClassic = 0, kPadded = 1 };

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
};

// Looks at the leaders of the first records and says which layout they follow. A record
// follows the classic layout when its DataOffset (offset 12) is 18 + 6 × EntryCount (offset
// 14), the padded one when the same holds two bytes later with 20; a record may fit both by
// chance, or neither when it is damaged. The padded layout is taken only when it clearly wins:
// at least three quarters of the records looked at follow it, and it outnumbers the classic
// layout by at least half of them. Anything else, a database with no record to look at
// included, stays classic.
//
// Records whose leaders lie in the window cost nothing; others cost one read of 20 bytes each,
// and cross-reference blocks after the first one read each. The loaded blocks and where both
// files stand are left exactly as they were, so reading afterwards costs the same as without
// the probe. Nothing here fails: bytes a file lacks read as zeros.
LeaderLayout DecideLeaderLayout(const LayoutEvidence& evidence);
