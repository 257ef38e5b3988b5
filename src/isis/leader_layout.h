// The layout of the records' leaders, decided once at opening from the records themselves:
// the classic 18-byte leader, or the 20-byte one with two bytes of padding after RecordLength
// that some of today's tools write. The decision is internal to the reader; nothing shown
// depends on it.
#pragma once

#include "isis/database.h"

// At most this many records are looked at: the first ones that positive pointers of the first
// few cross-reference blocks name.
constexpr int kLayoutProbeRecords = 8;
constexpr int kLayoutProbeXrfBlocks = 4;

// Looks at the leaders of the first records and says which layout they follow. A record
// follows the classic layout when its DataOffset (offset 12) is 18 + 6 × EntryCount (offset
// 14), the padded one when the same holds two bytes later with 20; a record may fit both by
// chance, or neither when it is damaged. The padded layout is taken only when it clearly wins:
// at least three quarters of the records looked at follow it, and it outnumbers the classic
// layout by at least half of them. Anything else, a database with no record to look at
// included, stays classic.
//
// The handle must be open with the window on blocks 1 and 2 and cross-reference block 1 held.
// Records whose leaders lie in the window cost nothing; others cost one read of 20 bytes each,
// and cross-reference blocks after the first one read each. The window, the cross-reference
// buffer, what they hold and where both files stand are left exactly as they were, so reading
// afterwards costs the same as without the probe. Nothing here fails: bytes a file lacks read
// as zeros.
LeaderLayout DecideLeaderLayout(DatabaseHandle& db);
