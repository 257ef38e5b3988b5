// Gathering the keys of a rebuild into a dictionary in memory. Each part gathers the keys of a
// run of records (a thread's range, in MFN order) into terms of its own, then, still on its own
// thread, sorts its terms by key and groups its postings in that order. The parts, taken in MFN
// order, merge into one BuiltIndex: terms in key order, each term's postings ascending. The
// merge runs on several threads, each over a range of keys, and each then copies its share
// into the index's arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "inverted/built_index.h"
#include "rebuild/key_maker.h"

// Each key made: its term and its posting, in blocks of a fixed size (no copy as they grow),
// the postings and the terms in arrays of their own (12 bytes a key, not a padded 16).
struct KeyedPostings {
  static constexpr size_t kBlock = size_t{1} << 16;
  struct Block {
    uint64_t Posting[kBlock];
    uint32_t Term[kBlock];
  };
  std::vector<std::unique_ptr<Block>> Blocks;
  size_t Size = 0;
};

struct IndexPart {
  // The part's terms: each key's bytes in KeyBytes, found again through a hash table of slots.
  std::string KeyBytes;
  FilledLater<uint64_t> TermKey;  // offset << 16 | length
  // A slot: the key's hash, term number + 1 (0: empty) and where its bytes are (as TermKey),
  // so that a probe reads the slot, then the key's bytes only when the hash matches, and
  // nothing else (the term's TermKey had been a third fetch from memory a key).
  struct Slot {
    uint32_t Hash;
    uint32_t Term;
    uint64_t Key;
  };
  std::vector<Slot> Slots;
  FilledLater<uint32_t> Hashes;  // the hashes of the keys being added
  KeyedPostings Made;
  // The arrays that are sized before they are written (FilledLater) are not zeroed first.
  // After FinishPart, everything by the term's place in key order, so that the merge reads
  // each part front to back: Sorted[i] holds term i's first 16 bytes, blank-padded, as two
  // numbers that order as the bytes do (most keys differ within them, and the merge compares
  // numbers), where its key starts in KeyBytes (rewritten in key order) and where its postings
  // start in Grouped (ascending); each runs to where the next term's starts, and one entry
  // past the last term holds the ends. One array for the three, so that the merge follows one
  // stream a part for them instead of three.
  struct Head {
    uint64_t First, Second;
  };
  struct SortedTerm {
    Head Key;
    uint64_t KeyStart;
    uint64_t Start;
  };
  FilledLater<SortedTerm> Sorted;
  FilledLater<uint64_t> Grouped;
  // The number of terms of a finished part.
  size_t Terms() const { return Sorted.empty() ? 0 : Sorted.size() - 1; }
};

// Adds every key of `batch` to the part.
void AddKeys(const KeyBatch& batch, IndexPart* part);

// Groups the part's postings by term and puts its terms in key order. `last`: the thread makes
// no part after this one, so the memory it frees goes back to the system at once.
void FinishPart(IndexPart* part, bool last = false);

// Merges the finished parts (in the order of their records) into `index` on up to `threads`
// threads; the parts are emptied. Keys of up to `tree_one_length` bytes are in tree 1.
void MergeParts(std::vector<IndexPart>* parts, int tree_one_length, int threads, BuiltIndex* index);
