#include "rebuild/index_builder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>
#include <thread>

#include "inverted/dictionary.h"
#include "platform/release_pages.h"

namespace {

uint64_t Load64(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

uint32_t Load32(const char* at) {
  uint32_t word;
  std::memcpy(&word, at, 4);
  return word;
}

// The last bytes of a key are read as one word that may overlap the words before it, and a
// short key as two halves that may overlap, never a byte by byte: a key is 60 bytes at most,
// most are words of a few letters.
uint64_t HashKey(const char* key, size_t length) {
  uint64_t hash = 0x9E3779B97F4A7C15ULL ^ length;
  uint64_t tail;
  if (length >= 8) {
    for (size_t i = 0; i + 8 < length; i += 8) {
      hash = (hash ^ Load64(key + i)) * 0xFF51AFD7ED558CCDULL;
      hash ^= hash >> 32;
    }
    tail = Load64(key + length - 8);
  } else if (length >= 4) {
    tail = (static_cast<uint64_t>(Load32(key)) << 32) | Load32(key + length - 4);
  } else if (length > 0) {
    tail = (static_cast<uint64_t>(static_cast<uint8_t>(key[0])) << 16) |
           (static_cast<uint64_t>(static_cast<uint8_t>(key[length / 2])) << 8) | static_cast<uint8_t>(key[length - 1]);
  } else {
    tail = 0;
  }
  hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ULL;
  return hash ^ (hash >> 29);
}

std::string_view TermText(const IndexPart& part, uint32_t term) {
  const uint64_t packed = part.TermKey[term];
  return std::string_view(part.KeyBytes.data() + (packed >> 16), packed & 0xFFFF);
}

// A finished part's key at place `i` in key order.
std::string_view SortedText(const IndexPart& part, size_t i) {
  const uint64_t from = part.Sorted[i].KeyStart;
  return std::string_view(part.KeyBytes.data() + from, part.Sorted[i + 1].KeyStart - from);
}

// Blank-padded order, as the dictionary compares keys (the common bytes, then the longer key's
// rest against blanks), as -1, 0 or 1, for keys that agree in their first `from` bytes.
int KeyOrderFrom(std::string_view a, std::string_view b, size_t from) {
  const size_t common = std::min(a.size(), b.size());
  if (common > from) {
    const int order = std::memcmp(a.data() + from, b.data() + from, common - from);
    if (order != 0) return order < 0 ? -1 : 1;
  }
  const std::string_view& longer = a.size() > b.size() ? a : b;
  for (size_t i = std::max(common, from); i < longer.size(); ++i) {
    const auto c = static_cast<uint8_t>(longer[i]);
    if (c != ' ') return (c > ' ') == (&longer == &a) ? 1 : -1;
  }
  return 0;
}

// Eight bytes of a key from `from` on, padded with blanks, as a number that orders as the
// bytes do.
uint64_t PaddedAt(std::string_view key, size_t from) {
  constexpr uint64_t kBlanks = 0x2020202020202020ULL;
  if (from + 8 <= key.size()) return __builtin_bswap64(Load64(key.data() + from));
  if (from >= key.size()) return kBlanks;
  // The 1 to 7 bytes left, read as two halves that may overlap (or as first, middle and last
  // byte), never past the key; the places after them blanks.
  const size_t left = key.size() - from;
  const char* at = key.data() + from;
  uint64_t word;
  if (left >= 4) {
    word = Load32(at) | (static_cast<uint64_t>(Load32(at + left - 4)) << (8 * (left - 4)));
  } else {
    word = static_cast<uint8_t>(at[0]) | (static_cast<uint64_t>(static_cast<uint8_t>(at[left / 2])) << (8 * (left / 2))) |
           (static_cast<uint64_t>(static_cast<uint8_t>(at[left - 1])) << (8 * (left - 1)));
  }
  return __builtin_bswap64(word | (kBlanks << (8 * left)));
}

// Sixteen bytes of a key from `from` on, as a head.
IndexPart::Head HeadOf(std::string_view key, size_t from) { return {PaddedAt(key, from), PaddedAt(key, from + 8)}; }

// Where two heads decide the order: -1, 1, or 0 when the keys agree in their first 16 bytes
// (blank-padded), and only the rest can tell them apart.
int CompareHeads(const IndexPart::Head& a, const IndexPart::Head& b) {
  if (a.First != b.First) return a.First < b.First ? -1 : 1;
  if (a.Second != b.Second) return a.Second < b.Second ? -1 : 1;
  return 0;
}

void Grow(IndexPart* part) {
  const size_t size = part->Slots.empty() ? 4096 : part->Slots.size() * 2;
  std::vector<IndexPart::Slot> old;
  old.swap(part->Slots);
  part->Slots.assign(size, IndexPart::Slot{0, 0, 0});
  for (const IndexPart::Slot& entry : old) {
    if (entry.Term == 0) continue;
    size_t slot = entry.Hash & (size - 1);
    while (part->Slots[slot].Term != 0) slot = (slot + 1) & (size - 1);
    part->Slots[slot] = entry;
  }
}

uint32_t KeyHash(const char* key, size_t length) { return static_cast<uint32_t>(HashKey(key, length) >> 32); }

// Whether two keys of `length` bytes are the same: up to 16 bytes as two loads each that may
// overlap (most keys are words of a few letters, and a call of memcmp for each cost more than
// the comparison), longer ones by memcmp.
inline bool SameKey(const char* a, const char* b, size_t length) {
  if (length >= 8 && length <= 16) {
    return ((Load64(a) ^ Load64(b)) | (Load64(a + length - 8) ^ Load64(b + length - 8))) == 0;
  }
  if (length >= 4 && length < 8) {
    return ((Load32(a) ^ Load32(b)) | (Load32(a + length - 4) ^ Load32(b + length - 4))) == 0;
  }
  return std::memcmp(a, b, length) == 0;
}

uint32_t TermOf(const char* key, size_t length, uint32_t hash, IndexPart* part) {
  if ((part->TermKey.size() + 1) * 2 > part->Slots.size()) Grow(part);
  const size_t mask = part->Slots.size() - 1;
  size_t slot = hash & mask;
  for (;;) {
    const IndexPart::Slot& entry = part->Slots[slot];
    if (entry.Term == 0) break;
    if (entry.Hash == hash && (entry.Key & 0xFFFF) == length &&
        SameKey(part->KeyBytes.data() + (entry.Key >> 16), key, length)) {
      return entry.Term - 1;
    }
    slot = (slot + 1) & mask;
  }
  const auto term = static_cast<uint32_t>(part->TermKey.size());
  const uint64_t place = (static_cast<uint64_t>(part->KeyBytes.size()) << 16) | length;
  part->TermKey.push_back(place);
  part->KeyBytes.append(key, length);
  part->Slots[slot] = IndexPart::Slot{hash, term + 1, place};
  return term;
}

// A term being sorted: 16 of its key's bytes as a head, and its number.
struct TermSorting {
  IndexPart::Head Key;
  uint32_t Term;
};

// A lambda, not a function pointer, so that the sort's comparisons are inlined.
constexpr auto SortedBefore = [](const TermSorting& a, const TermSorting& b) {
  return a.Key.First != b.Key.First ? a.Key.First < b.Key.First : a.Key.Second < b.Key.Second;
};

// [first, last) is in order on the keys' bytes before `depth`, and each run of equal Key agrees
// on them: each such run is put in order on the next 16 bytes, and so on.
void SortTies(const IndexPart& part, TermSorting* first, TermSorting* last, size_t depth) {
  for (TermSorting* run = first; run != last;) {
    TermSorting* stop = run + 1;
    while (stop != last && CompareHeads(stop->Key, run->Key) == 0) ++stop;
    if (stop - run > 1) {
      bool longer = false;
      for (TermSorting* at = run; at != stop; ++at) {
        const std::string_view key = TermText(part, at->Term);
        longer |= key.size() > depth;
        at->Key = HeadOf(key, depth);
      }
      if (longer) {
        std::sort(run, stop, SortedBefore);
        SortTies(part, run, stop, depth + 16);
      }
    }
    run = stop;
  }
}

// Runs job(0) .. job(count - 1) on up to `threads` threads, each taking the next job as it is
// free: the jobs differ in size (a range of common words holds far more postings than one of
// titles), and a thread slowed by the rest of the machine holds up no others.
template <typename Job>
void OnThreads(size_t count, int threads, const Job& job) {
  std::atomic<size_t> next{0};
  const auto take = [&] {
    for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i);
  };
  std::vector<std::thread> running;
  const size_t helpers = std::min(count, static_cast<size_t>(std::max(threads, 1))) - (count > 0 ? 1 : 0);
  running.reserve(helpers);
  for (size_t i = 0; i < helpers; ++i) running.emplace_back(take);
  take();
  for (std::thread& thread : running) thread.join();
}

// Where each merge range begins in each part: range r of part p runs from bounds[p][r] to
// bounds[p][r + 1] (places in the part's key order). The ranges are cut at keys sampled from
// every part, so that each holds about as many terms (a first byte alone would not do: most
// keys of a select table share a prefix such as TI_).
std::vector<std::vector<size_t>> SplitRanges(const std::vector<IndexPart>& parts, int ranges, int threads) {
  // A sample: a term's head and its key. Sorted and searched on the heads, and on the keys'
  // bytes only where heads agree: the keys lie all over the parts' key bytes, and the sort of
  // the samples by their bytes alone, on the calling thread, waited for a fetch from memory at
  // nearly every comparison (8-10 ms of the million records' rebuild).
  struct Sample {
    IndexPart::Head Head;
    std::string_view Key;
  };
  const auto before = [](const IndexPart::Head& a_head, std::string_view a, const IndexPart::Head& b_head,
                         std::string_view b) {
    const int order = CompareHeads(a_head, b_head);
    if (order != 0) return order < 0;
    return (a.size() > 16 || b.size() > 16) && KeyOrderFrom(a, b, 16) < 0;
  };
  const auto sample_of = [](const IndexPart& part, size_t i) { return Sample{part.Sorted[i].Key, SortedText(part, i)}; };
  std::vector<Sample> samples;
  // About sixteen samples a range in all (sorting more cost the calling thread alone more time
  // than the better cuts gave back).
  const size_t per_part = std::max<size_t>(4, static_cast<size_t>(ranges) * 16 / std::max<size_t>(parts.size(), 1));
  // Each part is sampled at even steps of its terms and at even steps of its postings, so that
  // a range holds about as much of both: the ranges of the commonest words hold few terms but
  // most of the postings, and their copying (and the pages it first touches) had kept one
  // thread busy long after the others were through.
  for (const IndexPart& part : parts) {
    const size_t terms = part.Terms();
    if (terms == 0) continue;
    const uint64_t postings = part.Sorted[terms].Start;
    for (size_t k = 1; k < per_part; ++k) {
      samples.push_back(sample_of(part, k * terms / per_part));
      const uint64_t goal = postings * k / per_part;
      const auto past = std::upper_bound(part.Sorted.begin(), part.Sorted.end(), goal,
                                         [](uint64_t value, const IndexPart::SortedTerm& term) { return value < term.Start; });
      const auto at = static_cast<size_t>(past - part.Sorted.begin());
      samples.push_back(sample_of(part, std::min(at, terms) - 1));
    }
  }
  std::sort(samples.begin(), samples.end(),
            [&](const Sample& a, const Sample& b) { return before(a.Head, a.Key, b.Head, b.Key); });
  std::vector<Sample> cuts;
  for (int r = 1; r < ranges && !samples.empty(); ++r) {
    const Sample& cut = samples[static_cast<size_t>(r) * samples.size() / static_cast<size_t>(ranges)];
    if (cuts.empty() || before(cuts.back().Head, cuts.back().Key, cut.Head, cut.Key)) cuts.push_back(cut);
  }
  std::vector<std::vector<size_t>> bounds(parts.size());
  OnThreads(parts.size(), threads, [&](size_t p) {
    const IndexPart& part = parts[p];
    bounds[p].push_back(0);
    for (const Sample& cut : cuts) {
      size_t low = 0, high = part.Terms();
      while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const IndexPart::Head& head = part.Sorted[middle].Key;
        const int order = CompareHeads(head, cut.Head);
        if (order < 0 || (order == 0 && before(head, SortedText(part, middle), cut.Head, cut.Key))) {
          low = middle + 1;
        } else {
          high = middle;
        }
      }
      bounds[p].push_back(low);
    }
    bounds[p].push_back(part.Terms());
  });
  return bounds;
}

// What one merge range makes: its terms and their keys (key offsets within Keys), and where
// its postings, terms and keys go in the index.
struct RangeOutput {
  uint64_t FirstPosting = 0, FirstTerm = 0, FirstKeyByte = 0;
  std::vector<uint8_t> Keys;
  std::vector<BuiltTerm> Terms;
};

// Merges the parts' terms of range `range`, their postings straight into the index's array
// from output->FirstPosting on (where the counts before it place them).
void MergeRange(const std::vector<IndexPart>& parts, const std::vector<std::vector<size_t>>& bounds, size_t range,
                int tree_one_length, RangeOutput* output, uint64_t* postings) {
  std::vector<size_t> head(parts.size()), end(parts.size());
  size_t terms = 0, key_bytes = 0;
  for (size_t p = 0; p < parts.size(); ++p) {
    head[p] = bounds[p][range];
    end[p] = bounds[p][range + 1];
    terms += end[p] - head[p];
    key_bytes += parts[p].Sorted[end[p]].KeyStart - parts[p].Sorted[head[p]].KeyStart;
  }
  output->Terms.reserve(terms);
  output->Keys.reserve(key_bytes);
  uint64_t at = output->FirstPosting;
  // The parts with terms in the range, in MFN order, in a tree of losers: each inner node holds
  // the part that lost the match there, tree[0] the part whose term comes first. After the
  // winner moves on to its next term only the matches on its way to the root are played again,
  // one comparison a level. Equal keys go to the part of lower MFNs first, so that a term's
  // postings come out in MFN order.
  struct Cursor {
    IndexPart::Head Head;  // of the term at At
    std::string_view Key;  // the term at At
    size_t At, End;
    const IndexPart* Part;
    void Take() {
      if (At < End) {
        Head = Part->Sorted[At].Key;
        Key = SortedText(*Part, At);
        // A range reads three arrays of every part (four parts a thread), more streams than
        // the processor follows by itself: what the cursor reads some terms on is asked for
        // now (the merge took a fifth less time).
        constexpr size_t kAhead = 8;
        if (At + kAhead < End) {
          __builtin_prefetch(Part->Sorted.data() + At + kAhead);
          const uint64_t key = Part->Sorted[At].KeyStart + 256, posting = Part->Sorted[At].Start + 32;
          if (key < Part->KeyBytes.size()) __builtin_prefetch(Part->KeyBytes.data() + key);
          if (posting < Part->Grouped.size()) __builtin_prefetch(Part->Grouped.data() + posting);
        }
      }
    }
  };
  std::vector<Cursor> cursors;
  for (size_t p = 0; p < parts.size(); ++p) {
    if (head[p] < end[p]) {
      cursors.push_back({{}, {}, head[p], end[p], &parts[p]});
      cursors.back().Take();
    }
  }
  const size_t count = cursors.size();
  if (count == 0) return;
  const auto before = [&](size_t a, size_t b) __attribute__((always_inline)) {  // a's term comes first
    const Cursor& x = cursors[a];
    const Cursor& y = cursors[b];
    if (x.At == x.End) return false;
    if (y.At == y.End) return true;
    if (x.Head.First != y.Head.First) return x.Head.First < y.Head.First;
    if (x.Head.Second != y.Head.Second) return x.Head.Second < y.Head.Second;
    // Keys of up to 16 bytes that agree in their heads agree in full.
    if (x.Key.size() > 16 || y.Key.size() > 16) {
      const int order = KeyOrderFrom(x.Key, y.Key, 16);
      if (order != 0) return order < 0;
    }
    return a < b;
  };
  std::vector<size_t> tree(count), winners(2 * count);
  for (size_t a = 0; a < count; ++a) winners[count + a] = a;
  for (size_t n = count - 1; n >= 1; --n) {
    const size_t x = winners[2 * n], y = winners[2 * n + 1];
    const bool first = before(x, y);
    winners[n] = first ? x : y;
    tree[n] = first ? y : x;
  }
  tree[0] = count == 1 ? 0 : winners[1];
  std::vector<size_t>().swap(winners);
  const auto replay = [&](size_t a) {
    for (size_t n = (count + a) / 2; n >= 1; n /= 2) {
      if (before(tree[n], a)) std::swap(tree[n], a);
    }
    tree[0] = a;
  };
  // The winner's term is the least one's again when its head and length agree with it and,
  // past 16 bytes, its bytes do.
  const auto same_as = [&](const Cursor& c, const IndexPart::Head& least_head, std::string_view least) {
    if (c.At == c.End || CompareHeads(c.Head, least_head) != 0 || c.Key.size() != least.size()) return false;
    return least.size() <= 16 || std::memcmp(c.Key.data() + 16, least.data() + 16, least.size() - 16) == 0;
  };
  while (cursors[tree[0]].At != cursors[tree[0]].End) {
    const std::string_view least = cursors[tree[0]].Key;
    const IndexPart::Head least_head = cursors[tree[0]].Head;
    const uint64_t first = at;
    do {
      const size_t a = tree[0];
      Cursor& c = cursors[a];
      const uint64_t from = c.Part->Sorted[c.At].Start, to = c.Part->Sorted[c.At + 1].Start;
      const uint64_t* source = c.Part->Grouped.data() + from;
      if (to - from <= 4) {
        for (uint64_t k = 0; k < to - from; ++k) postings[at + k] = source[k];
      } else {
        std::memcpy(postings + at, source, (to - from) * sizeof(uint64_t));
      }
      at += to - from;
      ++c.At;
      c.Take();
      replay(a);
    } while (same_as(cursors[tree[0]], least_head, least));
    output->Terms.push_back({output->Keys.size(), first, static_cast<uint32_t>(at - first),
                             static_cast<uint16_t>(least.size()),
                             static_cast<uint8_t>(static_cast<int>(least.size()) <= tree_one_length ? 1 : 2)});
    const auto* bytes = reinterpret_cast<const uint8_t*>(least.data());
    output->Keys.insert(output->Keys.end(), bytes, bytes + least.size());
  }
}

// A merged part let go. Its arrays came from the allocator's pools, which keep freed memory
// for the next allocation: given back in the merge's threads first, the pages no longer wait
// for the process's end, where one processor took them back (some 500 MB, 100 ms).
void ReleasePart(IndexPart* part) {
  ReleasePages(part->Grouped.data(), part->Grouped.size() * sizeof(uint64_t));
  ReleasePages(part->Sorted.data(), part->Sorted.size() * sizeof(IndexPart::SortedTerm));
  ReleasePages(part->KeyBytes.data(), part->KeyBytes.size());
  *part = IndexPart{};
}

}  // namespace

void AddKeys(const KeyBatch& batch, IndexPart* part) {
  KeyedPostings& made = part->Made;
  // The table is larger than a processor's cache: the slots of a record's keys are asked for
  // all at once, then the known terms' keys, so that the loads overlap instead of waiting one
  // after the other. (Only hints: a table that grows meanwhile is probed as it is.)
  FilledLater<uint32_t>& hashes = part->Hashes;
  hashes.resize(batch.Keys.size());
  const size_t mask = part->Slots.empty() ? 0 : part->Slots.size() - 1;
  for (size_t i = 0; i < batch.Keys.size(); ++i) {
    const MadeKey& key = batch.Keys[i];
    hashes[i] = KeyHash(batch.Bytes.data() + key.Offset, key.Length);
    if (mask != 0) __builtin_prefetch(part->Slots.data() + (hashes[i] & mask));
  }
  for (size_t i = 0; i < batch.Keys.size() && mask != 0; ++i) {
    const IndexPart::Slot& entry = part->Slots[hashes[i] & mask];
    if (entry.Term != 0 && entry.Hash == hashes[i]) __builtin_prefetch(part->KeyBytes.data() + (entry.Key >> 16));
  }
  for (size_t i = 0; i < batch.Keys.size(); ++i) {
    const MadeKey& key = batch.Keys[i];
    if (made.Size == made.Blocks.size() * KeyedPostings::kBlock) {
      made.Blocks.push_back(std::make_unique_for_overwrite<KeyedPostings::Block>());
    }
    KeyedPostings::Block& block = *made.Blocks[made.Size / KeyedPostings::kBlock];
    const size_t at = made.Size % KeyedPostings::kBlock;
    block.Posting[at] = key.Posting;
    block.Term[at] = TermOf(batch.Bytes.data() + key.Offset, key.Length, hashes[i], part);
    ++made.Size;
  }
}

void FinishPart(IndexPart* part, bool last) {
  const size_t terms = part->TermKey.size();
  // What is freed here on a thread's last part is given back first: the allocator keeps it for
  // the next allocation, and no part comes after it (at the process's end one processor would
  // take it back).
  const auto let_go = [last](const void* start, size_t bytes) {
    if (last) ReleasePages(start, bytes);
  };
  let_go(part->Slots.data(), part->Slots.size() * sizeof(IndexPart::Slot));
  std::vector<IndexPart::Slot>().swap(part->Slots);
  // The terms in key order: sorted on their heads, then each run of terms that share theirs
  // on the next 16 bytes, and so on while any of the run's keys is longer.
  FilledLater<TermSorting> order(terms);
  for (uint32_t t = 0; t < terms; ++t) order[t] = {HeadOf(TermText(*part, t), 0), t};
  std::sort(order.begin(), order.end(), SortedBefore);
  part->Sorted.resize(terms + 1);
  for (uint32_t i = 0; i < terms; ++i) part->Sorted[i].Key = order[i].Key;
  part->Sorted[terms].Key = IndexPart::Head{0, 0};
  SortTies(*part, order.data(), order.data() + terms, 16);
  FilledLater<uint32_t> place(terms);
  std::string keys;
  keys.reserve(part->KeyBytes.size());
  for (uint32_t i = 0; i < terms; ++i) {
    place[order[i].Term] = i;
    part->Sorted[i].KeyStart = keys.size();
    keys += TermText(*part, order[i].Term);
  }
  part->Sorted[terms].KeyStart = keys.size();
  let_go(order.data(), order.size() * sizeof(TermSorting));
  FilledLater<TermSorting>().swap(order);
  part->KeyBytes.swap(keys);
  let_go(keys.data(), keys.size());
  std::string().swap(keys);
  let_go(part->TermKey.data(), part->TermKey.size() * sizeof(uint64_t));
  FilledLater<uint64_t>().swap(part->TermKey);
  // The postings grouped by place: counted, then each put in its term's run, the blocks of
  // made keys let go as they are read.
  KeyedPostings& made = part->Made;
  {
    // Counted in an array of their own (the random steps over a quarter of the memory that
    // the sorted terms take), then laid into them.
    std::vector<uint64_t> next(terms + 1, 0);
    for (size_t i = 0; i < made.Size; ++i) {
      uint32_t& term = made.Blocks[i / KeyedPostings::kBlock]->Term[i % KeyedPostings::kBlock];
      term = place[term];
      ++next[term + 1];
    }
    let_go(place.data(), place.size() * sizeof(uint32_t));
    FilledLater<uint32_t>().swap(place);
    for (size_t t = 0; t < terms; ++t) next[t + 1] += next[t];
    for (size_t t = 0; t <= terms; ++t) part->Sorted[t].Start = next[t];
    part->Grouped.resize(made.Size);
    for (size_t b = 0; b < made.Blocks.size(); ++b) {
      const size_t count = std::min(KeyedPostings::kBlock, made.Size - b * KeyedPostings::kBlock);
      const KeyedPostings::Block& block = *made.Blocks[b];
      for (size_t i = 0; i < count; ++i) part->Grouped[next[block.Term[i]]++] = block.Posting[i];
      let_go(&block, sizeof block);
      made.Blocks[b].reset();
    }
    let_go(next.data(), next.size() * sizeof(uint64_t));
  }
  made = KeyedPostings{};
  for (size_t t = 0; t < terms; ++t) {
    // Records come in MFN order; only a record's own postings may need ordering.
    auto begin = part->Grouped.begin() + static_cast<std::ptrdiff_t>(part->Sorted[t].Start);
    auto end = part->Grouped.begin() + static_cast<std::ptrdiff_t>(part->Sorted[t + 1].Start);
    if (!std::is_sorted(begin, end)) std::sort(begin, end);
  }
}

void MergeParts(std::vector<IndexPart>* parts, int tree_one_length, int threads, BuiltIndex* index) {
  *index = BuiltIndex{};
  index->TreeOneKeyLength = tree_one_length;
  // Several ranges a thread, so that the threads finish together.
  constexpr int kRangesAThread = 16;
  threads = std::max(threads, 1);
  const std::vector<std::vector<size_t>> bounds = SplitRanges(*parts, threads > 1 ? threads * kRangesAThread : 1, threads);
  const size_t ranges = bounds.empty() ? 0 : bounds[0].size() - 1;
  // Each range's postings are the postings of its terms in every part: counted without a merge.
  std::vector<RangeOutput> outputs(ranges);
  uint64_t postings = 0;
  for (size_t r = 0; r < ranges; ++r) {
    outputs[r].FirstPosting = postings;
    for (size_t p = 0; p < parts->size(); ++p) {
      const IndexPart& part = (*parts)[p];
      postings += part.Sorted[bounds[p][r + 1]].Start - part.Sorted[bounds[p][r]].Start;
    }
  }
  index->Postings.resize(postings);
  OnThreads(ranges, threads, [&](size_t r) {
    MergeRange(*parts, bounds, r, tree_one_length, &outputs[r], index->Postings.data());
  });
  size_t terms = 0, key_bytes = 0;
  for (RangeOutput& output : outputs) {
    output.FirstTerm = terms;
    output.FirstKeyByte = key_bytes;
    terms += output.Terms.size();
    key_bytes += output.Keys.size();
  }
  index->Terms.resize(terms);
  index->Keys.resize(key_bytes);
  // The ranges' terms copied into place and the parts let go, all on the threads: handing
  // hundreds of megabytes back to the system page by page takes longer than the copies.
  OnThreads(ranges + parts->size(), threads, [&](size_t job) {
    if (job >= ranges) {
      ReleasePart(&(*parts)[job - ranges]);
      return;
    }
    RangeOutput& output = outputs[job];
    BuiltTerm* to = index->Terms.data() + output.FirstTerm;
    for (BuiltTerm term : output.Terms) {
      term.KeyOffset += output.FirstKeyByte;
      *to++ = term;
    }
    if (!output.Keys.empty()) std::memcpy(index->Keys.data() + output.FirstKeyByte, output.Keys.data(), output.Keys.size());
    // Copied, the range's own arrays are given back too (some 120 MB in all that the allocator
    // would otherwise keep until the process's end).
    ReleasePages(output.Terms.data(), output.Terms.size() * sizeof(BuiltTerm));
    ReleasePages(output.Keys.data(), output.Keys.size());
    output = RangeOutput{};
  });
}
