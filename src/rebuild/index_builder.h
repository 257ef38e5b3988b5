// Gathering the keys of a rebuild into a dictionary in memory. Each part gathers the keys of a
// run of records (a thread's range, in MFN order) into terms of its own, then, still on its own
// thread, groups its postings by term and sorts its terms by key. The parts, taken in MFN order,
// merge into one BuiltIndex: terms in key order, each term's postings ascending. The merge runs
// on several threads, each over a range of first key bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "inverted/built_index.h"
#include "rebuild/key_maker.h"

// Each key made: its term and its posting, in blocks of a fixed size (no copy as they grow).
struct KeyedPostings {
  static constexpr size_t kBlock = size_t{1} << 16;
  struct Entry {
    uint64_t Posting;
    uint32_t Term;
  };
  std::vector<std::unique_ptr<Entry[]>> Blocks;
  size_t Size = 0;
};

struct IndexPart {
  // The part's terms: each key's bytes in KeyBytes, found again through a hash table of slots.
  std::string KeyBytes;
  std::vector<uint64_t> TermKey;  // offset << 16 | length
  // A slot: the key's hash in the high 32 bits, term number + 1 in the low (0: empty), so that
  // a probe touches a key only when its hash matches.
  std::vector<uint64_t> Slots;
  KeyedPostings Made;
  // After FinishPart: the term numbers in key order, and the postings grouped by term.
  std::vector<uint32_t> Order;
  std::vector<uint64_t> Prefix;   // by term number: its first 8 bytes, blank-padded, big-endian
  std::vector<uint64_t> Start;    // by term number: its first posting in Grouped; one more at the end
  std::vector<uint64_t> Grouped;  // the postings, term after term, each term's ascending
};

// Adds every key of `batch` to the part.
void AddKeys(const KeyBatch& batch, IndexPart* part);

// Groups the part's postings by term and puts its terms in key order.
void FinishPart(IndexPart* part);

// Merges the finished parts (in the order of their records) into `index` on up to `threads`
// threads; the parts are emptied. Keys of up to `tree_one_length` bytes are in tree 1.
void MergeParts(std::vector<IndexPart>* parts, int tree_one_length, int threads, BuiltIndex* index);
