// The search's first pass: every place where a folded text stands in a large block of bytes
// (a megabyte of the master file), found sixteen places at a time. Two bytes of the text, the
// rarest letters it holds, are compared with each of their forms at once over the block, and
// only where both agree is the whole text compared through the folding. Plain functions over
// plain records; nothing is allocated.
#pragma once

#include <cstdint>

#include "app/case_fold.h"
#include "app/search.h"

// The two places of the text that the pass compares first, and the bytes that fold to each
// (one or two: a letter in both cases). usable is false when every place of the text has more
// than two forms, or the text is empty: then the pass cannot be taken.
struct ScanProbe {
  int32_t first_at, second_at;
  uint8_t first[2], second[2];
  bool usable;
};
ScanProbe ChooseProbe(const SearchNeedle& needle, const FoldTable& fold);

// Bytes the block must be readable past its end: the pass loads sixteen at a time.
constexpr int kScanSlack = 16;

// The places p (0 <= p <= count - needle.length, rising) where the whole needle stands in
// `bytes`, into `places`; at most `room` are written, and room + 1 is returned when there are
// more. `bytes` is readable kScanSlack bytes past `count`.
int32_t FindEveryPlace(const uint8_t* bytes, int64_t count, const SearchNeedle& needle, const FoldTable& fold,
                       const ScanProbe& probe, int32_t* places, int32_t room);
