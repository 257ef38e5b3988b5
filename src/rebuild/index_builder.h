// Gathering the keys of a rebuild into a dictionary in memory. Each part gathers the keys of a
// run of records (a thread's range, in MFN order) into terms of its own; the parts, taken in MFN
// order, merge into one BuiltIndex: terms in key order, each term's postings ascending.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inverted/built_index.h"
#include "rebuild/key_maker.h"

struct IndexPart {
  // The part's terms: each key's bytes in KeyBytes, found again through a hash table of slots.
  std::string KeyBytes;
  std::vector<uint64_t> TermKey;  // offset << 16 | length
  std::vector<uint32_t> Slots;    // term number + 1, 0 for an empty slot
  // Each key made: its term and its posting.
  std::vector<uint32_t> PostingTerm;
  std::vector<uint64_t> Postings;
};

// Adds every key of `batch` to the part.
void AddKeys(const KeyBatch& batch, IndexPart* part);

// Merges the parts (in the order of their records) into `index`; the parts are emptied as
// they are taken. Keys of up to `tree_one_length` bytes are in tree 1.
void MergeParts(std::vector<IndexPart>* parts, int tree_one_length, BuiltIndex* index);
