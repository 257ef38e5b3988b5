#include "rebuild/index_builder.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <thread>

#include "inverted/dictionary.h"

namespace {

uint64_t HashKey(const char* key, size_t length) {
  uint64_t hash = 0x9E3779B97F4A7C15ULL ^ length;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, key + i, 8);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 32;
  }
  uint64_t tail = 0;
  for (size_t k = 0; i + k < length; ++k) tail |= static_cast<uint64_t>(static_cast<uint8_t>(key[i + k])) << (8 * k);
  hash = (hash ^ tail) * 0xC4CEB9FE1A85EC53ULL;
  return hash ^ (hash >> 29);
}

std::string_view TermText(const IndexPart& part, uint32_t term) {
  const uint64_t packed = part.TermKey[term];
  return std::string_view(part.KeyBytes.data() + (packed >> 16), packed & 0xFFFF);
}

// Blank-padded order, as the dictionary compares keys: the common bytes, then the longer key's
// rest against blanks.
bool KeyBefore(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  const int order = std::memcmp(a.data(), b.data(), common);
  if (order != 0) return order < 0;
  const std::string_view& longer = a.size() > b.size() ? a : b;
  for (size_t i = common; i < longer.size(); ++i) {
    const auto c = static_cast<uint8_t>(longer[i]);
    if (c != ' ') return (c > ' ') == (&longer == &b);
  }
  return false;
}

// The first 8 bytes of a key, padded with blanks, as a number that orders as the bytes do.
uint64_t PrefixOf(std::string_view key) {
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i) prefix = (prefix << 8) | (i < key.size() ? static_cast<uint8_t>(key[i]) : ' ');
  return prefix;
}

// KeyBefore, the prefixes first.
bool TermBefore(const IndexPart& part, uint32_t a, uint32_t b) {
  if (part.Prefix[a] != part.Prefix[b]) return part.Prefix[a] < part.Prefix[b];
  return KeyBefore(TermText(part, a), TermText(part, b));
}

void Grow(IndexPart* part) {
  const size_t size = part->Slots.empty() ? 4096 : part->Slots.size() * 2;
  std::vector<uint64_t> old;
  old.swap(part->Slots);
  part->Slots.assign(size, 0);
  for (const uint64_t entry : old) {
    if (entry == 0) continue;
    size_t slot = (entry >> 32) & (size - 1);
    while (part->Slots[slot] != 0) slot = (slot + 1) & (size - 1);
    part->Slots[slot] = entry;
  }
}

uint32_t TermOf(const char* key, size_t length, IndexPart* part) {
  if ((part->TermKey.size() + 1) * 2 > part->Slots.size()) Grow(part);
  const size_t mask = part->Slots.size() - 1;
  const auto hash = static_cast<uint32_t>(HashKey(key, length) >> 32);
  size_t slot = hash & mask;
  for (;;) {
    const uint64_t entry = part->Slots[slot];
    if (entry == 0) break;
    if ((entry >> 32) == hash) {
      const auto term = static_cast<uint32_t>(entry) - 1;
      const std::string_view known = TermText(*part, term);
      if (known.size() == length && std::memcmp(known.data(), key, length) == 0) return term;
    }
    slot = (slot + 1) & mask;
  }
  const auto term = static_cast<uint32_t>(part->TermKey.size());
  part->TermKey.push_back((static_cast<uint64_t>(part->KeyBytes.size()) << 16) | length);
  part->KeyBytes.append(key, length);
  part->Slots[slot] = (static_cast<uint64_t>(hash) << 32) | (term + 1);
  return term;
}

// Where each merge range begins in each part's Order: ranges[r] of part p runs from
// bounds[p][r] to bounds[p][r + 1]. The ranges are cut at keys sampled from every part, so
// that each holds about as many terms (a first byte alone would not do: most keys of a
// select table share a prefix such as TI_).
std::vector<std::vector<size_t>> SplitRanges(const std::vector<IndexPart>& parts, int threads) {
  std::vector<std::string_view> samples;
  const size_t per_part = static_cast<size_t>(threads) * 8;
  for (const IndexPart& part : parts) {
    for (size_t k = 1; k < per_part && !part.Order.empty(); ++k) {
      samples.push_back(TermText(part, part.Order[k * part.Order.size() / per_part]));
    }
  }
  std::sort(samples.begin(), samples.end(), KeyBefore);
  std::vector<std::string_view> cuts;
  for (int r = 1; r < threads && !samples.empty(); ++r) {
    const std::string_view cut = samples[static_cast<size_t>(r) * samples.size() / static_cast<size_t>(threads)];
    if (cuts.empty() || KeyBefore(cuts.back(), cut)) cuts.push_back(cut);
  }
  std::vector<std::vector<size_t>> bounds(parts.size());
  for (size_t p = 0; p < parts.size(); ++p) {
    const IndexPart& part = parts[p];
    bounds[p].push_back(0);
    for (const std::string_view cut : cuts) {
      const auto at = std::lower_bound(part.Order.begin(), part.Order.end(), cut, [&part](uint32_t t, std::string_view key) {
        return KeyBefore(TermText(part, t), key);
      });
      bounds[p].push_back(static_cast<size_t>(at - part.Order.begin()));
    }
    bounds[p].push_back(part.Order.size());
  }
  return bounds;
}

// Merges the parts' terms of range `range`: their postings into the index's
// array from `first_posting` on (where the counts before it place them), their keys and terms
// into the range's own arrays (the terms' key offsets within `keys`).
struct RangeOutput {
  uint64_t FirstPosting = 0;
  std::vector<uint8_t> Keys;
  std::vector<BuiltTerm> Terms;
};

void MergeRange(const std::vector<IndexPart>& parts, const std::vector<std::vector<size_t>>& bounds, size_t range,
                int tree_one_length, RangeOutput* output, BuiltIndex* index) {
  std::vector<size_t> head(parts.size()), end(parts.size());
  for (size_t p = 0; p < parts.size(); ++p) {
    head[p] = bounds[p][range];
    end[p] = bounds[p][range + 1];
  }
  uint64_t at = output->FirstPosting;
  // The parts' heads in a heap, the least key on top.
  struct Head {
    uint64_t Prefix;
    size_t Part;
  };
  const auto key_of = [&](size_t p) { return TermText(parts[p], parts[p].Order[head[p]]); };
  const auto after = [&](const Head& x, const Head& y) {  // x comes after y: y nearer the top
    if (x.Prefix != y.Prefix) return x.Prefix > y.Prefix;
    return KeyBefore(key_of(y.Part), key_of(x.Part));
  };
  const auto head_of = [&](size_t p) { return Head{parts[p].Prefix[parts[p].Order[head[p]]], p}; };
  std::vector<Head> heap;
  for (size_t p = 0; p < parts.size(); ++p) {
    if (head[p] < end[p]) heap.push_back(head_of(p));
  }
  std::make_heap(heap.begin(), heap.end(), after);
  std::vector<size_t> same;
  while (!heap.empty()) {
    const std::string_view least = key_of(heap.front().Part);
    const uint64_t least_prefix = heap.front().Prefix;
    same.clear();
    while (!heap.empty() && heap.front().Prefix == least_prefix && key_of(heap.front().Part) == least) {
      same.push_back(heap.front().Part);
      std::pop_heap(heap.begin(), heap.end(), after);
      heap.pop_back();
    }
    std::sort(same.begin(), same.end());  // the parts in MFN order
    const uint64_t first = at;
    for (const size_t p : same) {
      const uint32_t t = parts[p].Order[head[p]];
      const uint64_t from = parts[p].Start[t], to = parts[p].Start[t + 1];
      std::copy(parts[p].Grouped.begin() + static_cast<std::ptrdiff_t>(from),
                parts[p].Grouped.begin() + static_cast<std::ptrdiff_t>(to),
                index->Postings.begin() + static_cast<std::ptrdiff_t>(at));
      at += to - from;
    }
    output->Terms.push_back({output->Keys.size(), first, static_cast<uint32_t>(at - first),
                             static_cast<uint16_t>(least.size()),
                             static_cast<uint8_t>(static_cast<int>(least.size()) <= tree_one_length ? 1 : 2)});
    output->Keys.insert(output->Keys.end(), least.begin(), least.end());
    for (const size_t p : same) {
      if (++head[p] < end[p]) {
        heap.push_back(head_of(p));
        std::push_heap(heap.begin(), heap.end(), after);
      }
    }
  }
}

}  // namespace

void AddKeys(const KeyBatch& batch, IndexPart* part) {
  KeyedPostings& made = part->Made;
  for (const MadeKey& key : batch.Keys) {
    if (made.Size == made.Blocks.size() * KeyedPostings::kBlock) {
      made.Blocks.push_back(std::make_unique<KeyedPostings::Entry[]>(KeyedPostings::kBlock));
    }
    made.Blocks[made.Size / KeyedPostings::kBlock][made.Size % KeyedPostings::kBlock] = {
        key.Posting, TermOf(batch.Bytes.data() + key.Offset, key.Length, part)};
    ++made.Size;
  }
}

void FinishPart(IndexPart* part) {
  const size_t terms = part->TermKey.size();
  std::vector<uint64_t>().swap(part->Slots);
  part->Start.assign(terms + 1, 0);
  KeyedPostings& made = part->Made;
  const auto entry = [&made](size_t i) -> const KeyedPostings::Entry& {
    return made.Blocks[i / KeyedPostings::kBlock][i % KeyedPostings::kBlock];
  };
  for (size_t i = 0; i < made.Size; ++i) ++part->Start[entry(i).Term + 1];
  for (size_t t = 0; t < terms; ++t) part->Start[t + 1] += part->Start[t];
  part->Grouped.resize(made.Size);
  {
    std::vector<uint64_t> next(part->Start.begin(), part->Start.end() - 1);
    for (size_t i = 0; i < made.Size; ++i) {
      const KeyedPostings::Entry& e = entry(i);
      part->Grouped[next[e.Term]++] = e.Posting;
    }
  }
  made = KeyedPostings{};
  for (size_t t = 0; t < terms; ++t) {
    // Records come in MFN order; only a record's own postings may need ordering.
    auto begin = part->Grouped.begin() + static_cast<std::ptrdiff_t>(part->Start[t]);
    auto end = part->Grouped.begin() + static_cast<std::ptrdiff_t>(part->Start[t + 1]);
    if (!std::is_sorted(begin, end)) std::sort(begin, end);
  }
  part->Prefix.resize(terms);
  for (uint32_t t = 0; t < terms; ++t) part->Prefix[t] = PrefixOf(TermText(*part, t));
  part->Order.resize(terms);
  std::iota(part->Order.begin(), part->Order.end(), 0u);
  std::sort(part->Order.begin(), part->Order.end(), [part](uint32_t a, uint32_t b) { return TermBefore(*part, a, b); });
}

void MergeParts(std::vector<IndexPart>* parts, int tree_one_length, int threads, BuiltIndex* index) {
  *index = BuiltIndex{};
  index->TreeOneKeyLength = tree_one_length;
  const std::vector<std::vector<size_t>> bounds = SplitRanges(*parts, std::max(threads, 1));
  const size_t ranges = bounds.empty() ? 0 : bounds[0].size() - 1;
  // Each range's postings are the postings of its terms in every part: counted without a merge.
  std::vector<RangeOutput> outputs(ranges);
  uint64_t postings = 0;
  for (size_t r = 0; r < ranges; ++r) {
    outputs[r].FirstPosting = postings;
    for (size_t p = 0; p < parts->size(); ++p) {
      const IndexPart& part = (*parts)[p];
      for (size_t i = bounds[p][r]; i < bounds[p][r + 1]; ++i) {
        postings += part.Start[part.Order[i] + 1] - part.Start[part.Order[i]];
      }
    }
  }
  index->Postings.resize(postings);
  {
    std::vector<std::thread> running;
    for (size_t r = 0; r < ranges; ++r) {
      running.emplace_back([&, r] { MergeRange(*parts, bounds, r, tree_one_length, &outputs[r], index); });
    }
    for (std::thread& thread : running) thread.join();
  }
  size_t terms = 0, key_bytes = 0;
  for (const RangeOutput& output : outputs) {
    terms += output.Terms.size();
    key_bytes += output.Keys.size();
  }
  index->Terms.reserve(terms);
  index->Keys.reserve(key_bytes);
  for (RangeOutput& output : outputs) {
    const uint64_t base = index->Keys.size();
    for (BuiltTerm& term : output.Terms) term.KeyOffset += base;
    index->Terms.insert(index->Terms.end(), output.Terms.begin(), output.Terms.end());
    index->Keys.insert(index->Keys.end(), output.Keys.begin(), output.Keys.end());
    output = RangeOutput{};
  }
  for (IndexPart& part : *parts) part = IndexPart{};
}
