#include "rebuild/index_builder.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>

#include "inverted/dictionary.h"

namespace {

uint64_t HashKey(const char* key, size_t length) {
  uint64_t hash = 1469598103934665603ULL;
  for (size_t i = 0; i < length; ++i) {
    hash ^= static_cast<uint8_t>(key[i]);
    hash *= 1099511628211ULL;
  }
  return hash ^ (hash >> 29);
}

std::string_view TermText(const IndexPart& part, uint32_t term) {
  const uint64_t packed = part.TermKey[term];
  return std::string_view(part.KeyBytes.data() + (packed >> 16), packed & 0xFFFF);
}

void Grow(IndexPart* part) {
  const size_t size = part->Slots.empty() ? 1024 : part->Slots.size() * 2;
  part->Slots.assign(size, 0);
  for (uint32_t term = 0; term < part->TermKey.size(); ++term) {
    const std::string_view key = TermText(*part, term);
    size_t slot = HashKey(key.data(), key.size()) & (size - 1);
    while (part->Slots[slot] != 0) slot = (slot + 1) & (size - 1);
    part->Slots[slot] = term + 1;
  }
}

uint32_t TermOf(const char* key, size_t length, IndexPart* part) {
  if ((part->TermKey.size() + 1) * 2 > part->Slots.size()) Grow(part);
  const size_t mask = part->Slots.size() - 1;
  size_t slot = HashKey(key, length) & mask;
  for (;;) {
    const uint32_t at = part->Slots[slot];
    if (at == 0) break;
    const std::string_view known = TermText(*part, at - 1);
    if (known.size() == length && std::memcmp(known.data(), key, length) == 0) return at - 1;
    slot = (slot + 1) & mask;
  }
  const auto term = static_cast<uint32_t>(part->TermKey.size());
  part->TermKey.push_back((static_cast<uint64_t>(part->KeyBytes.size()) << 16) | length);
  part->KeyBytes.append(key, length);
  part->Slots[slot] = term + 1;
  return term;
}

// One part's terms in key order, with its postings grouped by term.
struct SortedPart {
  std::vector<uint32_t> Order;       // term numbers in key order
  std::vector<uint64_t> Start;       // by term number: its first posting in Grouped
  std::vector<uint64_t> Grouped;     // the postings, term after term, each term's ascending
};

void SortPart(IndexPart* part, SortedPart* sorted) {
  const size_t terms = part->TermKey.size();
  sorted->Start.assign(terms + 1, 0);
  for (const uint32_t term : part->PostingTerm) ++sorted->Start[term + 1];
  for (size_t t = 0; t < terms; ++t) sorted->Start[t + 1] += sorted->Start[t];
  sorted->Grouped.resize(part->Postings.size());
  {
    std::vector<uint64_t> next(sorted->Start.begin(), sorted->Start.end() - 1);
    for (size_t i = 0; i < part->Postings.size(); ++i) sorted->Grouped[next[part->PostingTerm[i]]++] = part->Postings[i];
  }
  std::vector<uint32_t>().swap(part->PostingTerm);
  std::vector<uint64_t>().swap(part->Postings);
  std::vector<uint32_t>().swap(part->Slots);
  for (size_t t = 0; t < terms; ++t) {
    // Records come in MFN order; only a record's own postings may need ordering.
    auto begin = sorted->Grouped.begin() + static_cast<std::ptrdiff_t>(sorted->Start[t]);
    auto end = sorted->Grouped.begin() + static_cast<std::ptrdiff_t>(sorted->Start[t + 1]);
    if (!std::is_sorted(begin, end)) std::sort(begin, end);
  }
  sorted->Order.resize(terms);
  std::iota(sorted->Order.begin(), sorted->Order.end(), 0u);
  std::sort(sorted->Order.begin(), sorted->Order.end(), [part](uint32_t a, uint32_t b) {
    const std::string_view x = TermText(*part, a), y = TermText(*part, b);
    return CompareKeys(reinterpret_cast<const uint8_t*>(x.data()), static_cast<int>(x.size()),
                       reinterpret_cast<const uint8_t*>(y.data()), static_cast<int>(y.size())) < 0;
  });
}

}  // namespace

void AddKeys(const KeyBatch& batch, IndexPart* part) {
  for (const MadeKey& key : batch.Keys) {
    part->PostingTerm.push_back(TermOf(batch.Bytes.data() + key.Offset, key.Length, part));
    part->Postings.push_back(key.Posting);
  }
}

void MergeParts(std::vector<IndexPart>* parts, int tree_one_length, BuiltIndex* index) {
  *index = BuiltIndex{};
  index->TreeOneKeyLength = tree_one_length;
  std::vector<SortedPart> sorted(parts->size());
  size_t total = 0;
  for (size_t p = 0; p < parts->size(); ++p) {
    SortPart(&(*parts)[p], &sorted[p]);
    total += sorted[p].Grouped.size();
  }
  index->Postings.reserve(total);
  // A merge of the parts' term lists: the least key of their heads is the next term.
  std::vector<size_t> head(parts->size(), 0);
  for (;;) {
    std::string_view least;
    bool any = false;
    for (size_t p = 0; p < parts->size(); ++p) {
      if (head[p] >= sorted[p].Order.size()) continue;
      const std::string_view key = TermText((*parts)[p], sorted[p].Order[head[p]]);
      if (!any || CompareKeys(reinterpret_cast<const uint8_t*>(key.data()), static_cast<int>(key.size()),
                              reinterpret_cast<const uint8_t*>(least.data()), static_cast<int>(least.size())) < 0) {
        least = key;
        any = true;
      }
    }
    if (!any) break;
    BuiltTerm term{index->Keys.size(), index->Postings.size(), 0, static_cast<uint16_t>(least.size()),
                   static_cast<uint8_t>(static_cast<int>(least.size()) <= tree_one_length ? 1 : 2)};
    index->Keys.insert(index->Keys.end(), least.begin(), least.end());
    const std::string_view chosen(reinterpret_cast<const char*>(index->Keys.data() + term.KeyOffset), least.size());
    for (size_t p = 0; p < parts->size(); ++p) {
      if (head[p] >= sorted[p].Order.size()) continue;
      const uint32_t t = sorted[p].Order[head[p]];
      if (TermText((*parts)[p], t) != chosen) continue;
      index->Postings.insert(index->Postings.end(), sorted[p].Grouped.begin() + static_cast<std::ptrdiff_t>(sorted[p].Start[t]),
                             sorted[p].Grouped.begin() + static_cast<std::ptrdiff_t>(sorted[p].Start[t + 1]));
      ++head[p];
    }
    term.Count = static_cast<uint32_t>(index->Postings.size() - term.FirstPosting);
    index->Terms.push_back(term);
  }
  for (IndexPart& part : *parts) part = IndexPart{};
}
