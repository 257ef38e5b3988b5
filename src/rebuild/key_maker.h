// The keys one select-table line makes of one record: its format's output, taken by the line's
// technique. The output is cut into occurrences at every "%" (the occurrence number goes up by
// one and the word count starts again) and into lines at every line end (the count runs on).
//   0  each line a key             1  each line, and each piece between its ^x marks (the mark
//   2  each term in <...>             and its code letter dropped)
//   3  each term in /.../          4  each word: a run of the alphabet table's characters,
//                                     stop words left out
// Techniques 5 to 8 are 1 to 4 with a prefix: the output's first character is a delimiter and
// the prefix runs to its next occurrence in the same line (none closing it there: no prefix at
// all); every key of the
// line starts with it, and a stop word is compared with the whole key, prefix included.
// A key is upper-cased through the upper-case table, trimmed of blanks, cut at 60 bytes and
// trimmed again at its end; an empty one makes nothing and counts nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uninitialized_allocator.h"
#include "rebuild/index_tables.h"

// The longest key a select table makes.
constexpr int kSelectKeyLength = 60;

struct MadeKey {
  uint32_t Offset;  // into KeyBatch::Bytes
  uint16_t Length;
  uint64_t Posting;  // packed as inverted/built_index.h packs it
};

// The keys made so far, their bytes one after the other (grown a key at a time: unfilled).
struct KeyBatch {
  std::vector<char, UninitializedAllocator<char>> Bytes;
  std::vector<MadeKey> Keys;
  void Clear() {
    Bytes.clear();
    Keys.clear();
  }
};

// Adds the keys of `output` (line `id`, technique `technique`, record `mfn`) to `batch`.
void MakeKeys(std::string_view output, int technique, uint16_t id, int32_t mfn, const IndexTables& tables,
              KeyBatch* batch);
