// The dictionary of an inverted file: its terms in key order, over both trees. A term is found
// from the root of its tree down to a leaf (at most the tree's levels of index records, then one
// leaf); a walk starts at the first term at or after a prefix and follows the leaves' links,
// taking the two trees' terms in one order. Keys compare as blank-padded bytes, so that "SAO"
// comes before "SAO PAULO" and "1" before "10".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "inverted/inverted_file.h"

struct DictionaryTerm {
  uint8_t Key[kMaxKeyLength];
  uint16_t Length;  // without the blanks that pad the key
  uint8_t Tree;    // 1 or 2
  PostingsPlace Place;
};

// A user's text as the keys are stored: each byte through `upper` (the base's upper-case
// table, 256 bytes) when it is given, else letters a-z in upper case and other bytes as they
// are; blanks at both ends left out, cut at the longest key. Returns the length.
int FoldTerm(std::string_view text, uint8_t out[kMaxKeyLength], const uint8_t* upper = nullptr);

// <0, 0, >0 as `a` sorts before, with or after `b`, both taken as padded with blanks.
int CompareKeys(const uint8_t* a, int a_length, const uint8_t* b, int b_length);

// Looks the folded term up. Returns false on damage (inv.Error); `found` tells whether the
// term is in the dictionary.
bool FindTerm(InvertedFile& inv, const uint8_t* term, int length, bool* found, DictionaryTerm* out);

// A walk through one tree's leaves.
struct TreeCursor {
  uint8_t Buffer[kMaxTreeRecordSize];
  TreeRecord Leaf;
  int Index;  // the next entry of Leaf
  bool Done;
  int32_t LeavesVisited;
  uint8_t LastKey[kMaxKeyLength];
  int LastLength;  // -1 before the first term
};

struct DictionaryCursor {
  TreeCursor Trees[kInvertedTrees];
  size_t BuiltNext;  // the next term of a dictionary in memory
};

enum class DictionaryStep : uint8_t { kTerm, kEnd, kDamaged };

// Places the cursor before the first term that begins with `prefix` or sorts after it (empty:
// the first term, whatever bytes it starts with).
bool SeekDictionary(InvertedFile& inv, const uint8_t* prefix, int length, DictionaryCursor* cursor);
// The next term in key order. Leaves that break the order or run in a loop are damage.
DictionaryStep NextTerm(InvertedFile& inv, DictionaryCursor& cursor, DictionaryTerm* term);

// The last term before `key` over both trees (for walking the dictionary backwards): found
// is false when `key` is at or before the first term.
bool TermBefore(InvertedFile& inv, const uint8_t* key, int length, bool* found, DictionaryTerm* out);
