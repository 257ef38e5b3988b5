// A dictionary held in memory, as a rebuild from the select table makes it: the terms in key
// order, each with its tree and its postings. The dictionary's and the postings' functions take
// it in place of the stored files when `InvertedFile::Built` points to one, so that lookups,
// walks, the query language and everything above them work on either the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/uninitialized_allocator.h"

// A posting packed as the stored files order them: MFN (24 bits), tag (16), occurrence (8),
// word (16), from the highest bits down, so that postings compare as numbers.
inline uint64_t PackPosting(int32_t mfn, uint32_t tag, uint32_t occurrence, uint32_t word) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(mfn) & 0xFFFFFF) << 40) | (static_cast<uint64_t>(tag & 0xFFFF) << 24) |
         (static_cast<uint64_t>(occurrence & 0xFF) << 16) | (word & 0xFFFF);
}
inline int32_t PostingMfn(uint64_t p) { return static_cast<int32_t>(p >> 40); }
inline uint16_t PostingTag(uint64_t p) { return static_cast<uint16_t>(p >> 24); }
inline uint8_t PostingOccurrence(uint64_t p) { return static_cast<uint8_t>(p >> 16); }
inline uint16_t PostingWord(uint64_t p) { return static_cast<uint16_t>(p); }

struct BuiltTerm {
  uint64_t KeyOffset;     // into Keys
  uint64_t FirstPosting;  // into Postings
  uint32_t Count;
  uint16_t Length;
  uint8_t Tree;  // 1 or 2
};

// The rebuild sizes the arrays first and fills them on several threads.
template <typename T>
using FilledLater = std::vector<T, UninitializedAllocator<T>>;

struct BuiltIndex {
  FilledLater<uint8_t> Keys;       // every term's key, one after the other
  FilledLater<BuiltTerm> Terms;    // in key order (blank-padded bytes), each once
  FilledLater<uint64_t> Postings;  // each term's in ascending order, duplicates kept
  int32_t TreeOneKeyLength = 16;   // a key of up to this many bytes is in tree 1
};

inline const uint8_t* BuiltKey(const BuiltIndex& index, const BuiltTerm& term) {
  return index.Keys.data() + term.KeyOffset;
}

// The first term at or after `key` (Terms.size() when none).
size_t BuiltLowerBound(const BuiltIndex& index, const uint8_t* key, int length);
