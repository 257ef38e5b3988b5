#include "serve/term_lookup.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "inverted/dictionary.h"
#include "inverted/postings.h"
#include "serve/served_base.h"
#include <yaz/diagbib1.h>

namespace {

bool DamagedIndex(ServedBase& base, SearchFault* fault) {
  fault->code = YAZ_BIB1_TEMPORARY_SYSTEM_ERROR;
  fault->addinfo = std::string("the inverted file of ") + base.name + " is damaged: " + base.inv->Error;
  return false;
}


bool WordByte(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80; }

// The words of a term as the word index cuts them, folded through `upper` (nullptr: as they are).
std::vector<std::string> Words(std::string_view text, const uint8_t* upper) {
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i <= text.size(); ++i) {
    const uint8_t c = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
    if (WordByte(c)) {
      if (word.size() < kMaxWordLength) word.push_back(static_cast<char>(upper != nullptr ? upper[c] : c));
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  return words;
}

void AddPostingMfns(const std::vector<Posting>& postings, std::vector<int32_t>* mfns) {
  std::vector<int32_t> found;
  found.reserve(postings.size());
  for (const Posting& p : postings) {
    if (found.empty() || found.back() != p.Mfn) found.push_back(p.Mfn);
  }
  UniteMfns(mfns, found);
}

// One key of the inverted file, exactly or as a prefix; `keys` counts the keys taken.
bool LookupKey(ServedBase& base, const std::string& key, bool truncated, int* keys, std::vector<int32_t>* mfns,
               SearchFault* fault) {
  InvertedFile& inv = *base.inv;
  uint8_t folded[kMaxKeyLength];
  const int length = FoldTerm(key, folded, inv.UpperTable);
  if (length == 0) return true;
  std::vector<Posting> postings;
  if (!truncated) {
    bool found = false;
    DictionaryTerm term;
    if (!FindTerm(inv, folded, length, &found, &term)) return DamagedIndex(base, fault);
    if (!found) return true;
    if (!ReadPostings(inv, term.Place, &postings)) return DamagedIndex(base, fault);
    ++*keys;
    AddPostingMfns(postings, mfns);
    return true;
  }
  DictionaryCursor cursor;
  if (!SeekDictionary(inv, folded, length, &cursor)) return DamagedIndex(base, fault);
  for (;;) {
    DictionaryTerm term;
    const DictionaryStep step = NextTerm(inv, cursor, &term);
    if (step == DictionaryStep::kEnd) return true;
    if (step == DictionaryStep::kDamaged) return DamagedIndex(base, fault);
    if (term.Length < length || std::memcmp(term.Key, folded, static_cast<size_t>(length)) != 0) return true;
    if (++*keys > kMaxTruncatedKeys) {
      fault->code = YAZ_BIB1_TOO_MANY_TRUNCATED_WORDS;
      fault->addinfo = "more than " + std::to_string(kMaxTruncatedKeys) + " terms start with " + key;
      return false;
    }
    if (!ReadPostings(inv, term.Place, &postings)) return DamagedIndex(base, fault);
    AddPostingMfns(postings, mfns);
  }
}

bool InTags(const UseTarget& target, int tag) {
  if (target.everything || target.tags.empty()) return true;
  for (const auto& [low, high] : target.tags) {
    if (tag >= low && tag <= high) return true;
  }
  return false;
}

std::string_view WordOf(const WordIndex& index, const WordSlot& w) {
  return std::string_view(index.text).substr(w.text, w.length);
}

// The first word at or after `word`.
std::vector<WordSlot>::const_iterator FirstAtOrAfter(const WordIndex& index, std::string_view word) {
  return std::lower_bound(index.words.begin(), index.words.end(), word,
                          [&](const WordSlot& w, std::string_view text) { return WordOf(index, w) < text; });
}

// The MFNs of one word's places in the target's tags, ascending (the places are by MFN).
void SlotMfns(const WordIndex& index, const WordSlot& slot, const UseTarget& target, std::vector<int32_t>* out) {
  if (target.everything || target.tags.empty()) {
    const int32_t* mfns = index.mfns.data() + slot.first_mfn;
    out->insert(out->end(), mfns, mfns + slot.mfn_count);
    return;
  }
  const WordPlace* p = index.places.data() + slot.first;
  const WordPlace* end = p + slot.count;
  for (; p != end; ++p) {
    if (InTags(target, p->tag) && (out->empty() || out->back() != p->mfn)) out->push_back(p->mfn);
  }
}

bool LookupWord(const ServedBase& base, const UseTarget& target, const std::string& word, bool truncated,
                std::vector<int32_t>* mfns, SearchFault* fault) {
  const WordIndex& index = base.words;
  mfns->clear();
  auto it = FirstAtOrAfter(index, word);
  if (!truncated) {
    if (it != index.words.end() && WordOf(index, *it) == word) SlotMfns(index, *it, target, mfns);
    return true;
  }
  int words = 0;
  std::vector<int32_t> one;
  for (; it != index.words.end() && WordOf(index, *it).substr(0, word.size()) == word; ++it) {
    if (++words > kMaxTruncatedKeys) {
      fault->code = YAZ_BIB1_TOO_MANY_TRUNCATED_WORDS;
      fault->addinfo = "more than " + std::to_string(kMaxTruncatedKeys) + " words start with " + word;
      return false;
    }
    one.clear();
    SlotMfns(index, *it, target, &one);
    UniteMfns(mfns, one);
  }
  return true;
}

// The prefixes a target searches in an inverted file.
const std::vector<std::string>& TargetPrefixes(const ServedBase& base, const UseTarget& target) {
  return target.everything ? base.prefixes : target.prefixes;
}

bool LookupInInvertedFile(ServedBase& base, const TermQuery& query, std::vector<int32_t>* mfns, SearchFault* fault) {
  int keys = 0;
  const std::vector<std::string>& prefixes = TargetPrefixes(base, *query.target);
  // The whole term as one key under each prefix: whole titles, names, headings.
  for (const std::string& prefix : prefixes) {
    if (!LookupKey(base, prefix + query.term, query.truncated, &keys, mfns, fault)) return false;
  }
  // Split only: each word is folded with its prefix by LookupKey.
  const std::vector<std::string> words = Words(query.term, nullptr);
  if (query.phrase || words.size() < 2) return true;
  // Otherwise also every word under some prefix, in the same record.
  std::vector<int32_t> all;
  for (size_t i = 0; i < words.size(); ++i) {
    std::vector<int32_t> one;
    const bool truncated = query.truncated && i + 1 == words.size();
    for (const std::string& prefix : prefixes) {
      if (!LookupKey(base, prefix + words[i], truncated, &keys, &one, fault)) return false;
    }
    if (i == 0) {
      all = std::move(one);
    } else {
      IntersectMfns(&all, one);
    }
    if (all.empty()) break;
  }
  UniteMfns(mfns, all);
  return true;
}

}  // namespace

bool LookupTerm(ServedBase& base, const TermQuery& query, std::vector<int32_t>* mfns, SearchFault* fault) {
  mfns->clear();
  switch (base.source) {
    case TermSource::kNone:
      fault->code = YAZ_BIB1_UNSUPP_SEARCH;
      fault->addinfo = base.name + " has no inverted file and is too large for a word index";
      return false;
    case TermSource::kInvertedFile:
      return LookupInInvertedFile(base, query, mfns, fault);
    case TermSource::kWordIndex:
      break;
  }
  // The word index holds words: every word of the term in the same record.
  const std::vector<std::string> words = Words(query.term, base.tables.Upper);
  for (size_t i = 0; i < words.size(); ++i) {
    std::vector<int32_t> one;
    if (!LookupWord(base, *query.target, words[i], query.truncated && i + 1 == words.size(), &one, fault)) return false;
    if (i == 0) {
      *mfns = std::move(one);
    } else {
      IntersectMfns(mfns, one);
    }
    if (mfns->empty()) break;
  }
  return true;
}

bool ScanTerms(ServedBase& base, const UseTarget& target, const std::string& term, int before, int count,
               std::vector<ScanEntry>* entries, SearchFault* fault) {
  entries->clear();
  if (base.source == TermSource::kNone) {
    fault->code = YAZ_BIB1_UNSUPP_SEARCH;
    fault->addinfo = base.name + " has no terms to scan";
    return false;
  }
  if (base.source == TermSource::kWordIndex) {
    const WordIndex& index = base.words;
    auto records = [&](const WordSlot& slot) {
      std::vector<int32_t> mfns;
      SlotMfns(index, slot, target, &mfns);
      return static_cast<int32_t>(mfns.size());
    };
    const auto at = FirstAtOrAfter(index, FoldText(base, term)) - index.words.begin();
    // Back over `before` words that have places in the target's tags, then on from there.
    std::ptrdiff_t begin = at;
    for (int back = 0; back < before && begin > 0;) {
      --begin;
      if (records(index.words[static_cast<size_t>(begin)]) > 0) ++back;
    }
    for (auto i = static_cast<size_t>(begin); i < index.words.size() && static_cast<int>(entries->size()) < count; ++i) {
      if (const int32_t n = records(index.words[i]); n > 0) entries->push_back({std::string(WordOf(index, index.words[i])), n});
    }
    return true;
  }
  const std::vector<std::string>& prefixes = TargetPrefixes(base, target);
  // "any" scans the plain keys when there are some, or else the most used prefix.
  std::string prefix;
  if (!target.everything) {
    prefix = prefixes.empty() ? std::string() : prefixes.front();
  } else if (std::find(prefixes.begin(), prefixes.end(), std::string()) == prefixes.end() && !prefixes.empty()) {
    prefix = prefixes.front();
  }
  InvertedFile& inv = *base.inv;
  uint8_t folded[kMaxKeyLength];
  const int length = FoldTerm(prefix + term, folded, inv.UpperTable);
  const auto prefix_length = static_cast<int>(prefix.size());
  auto belongs = [&](const DictionaryTerm& t) {
    if (t.Length < prefix_length || std::memcmp(t.Key, prefix.data(), prefix.size()) != 0) return false;
    // The plain keys are those without any prefix.
    return !prefix.empty() || std::none_of(base.prefixes.begin(), base.prefixes.end(), [&](const std::string& p) {
      return !p.empty() && t.Length >= static_cast<int>(p.size()) && std::memcmp(t.Key, p.data(), p.size()) == 0;
    });
  };
  std::vector<ScanEntry> earlier;
  uint8_t key[kMaxKeyLength];
  std::memcpy(key, folded, static_cast<size_t>(length));
  int key_length = length;
  for (int steps = 0; static_cast<int>(earlier.size()) < before && steps < kMaxTruncatedKeys; ++steps) {
    bool found = false;
    DictionaryTerm t;
    if (!TermBefore(inv, key, key_length, &found, &t)) return DamagedIndex(base, fault);
    if (!found || t.Length < prefix_length || std::memcmp(t.Key, prefix.data(), prefix.size()) != 0) break;
    std::memcpy(key, t.Key, t.Length);
    key_length = t.Length;
    if (!belongs(t)) continue;
    int32_t postings = 0;
    if (!ReadPostingsCount(inv, t.Place, &postings)) return DamagedIndex(base, fault);
    earlier.push_back({std::string(reinterpret_cast<const char*>(t.Key) + prefix_length,
                                   static_cast<size_t>(t.Length - prefix_length)),
                       postings});
  }
  entries->assign(earlier.rbegin(), earlier.rend());
  DictionaryCursor cursor;
  if (!SeekDictionary(inv, folded, length, &cursor)) return DamagedIndex(base, fault);
  for (int steps = 0; static_cast<int>(entries->size()) < count && steps < kMaxTruncatedKeys; ++steps) {
    DictionaryTerm t;
    const DictionaryStep step = NextTerm(inv, cursor, &t);
    if (step == DictionaryStep::kEnd) break;
    if (step == DictionaryStep::kDamaged) return DamagedIndex(base, fault);
    if (t.Length < prefix_length || std::memcmp(t.Key, prefix.data(), prefix.size()) != 0) break;
    if (!belongs(t)) continue;
    int32_t postings = 0;
    if (!ReadPostingsCount(inv, t.Place, &postings)) return DamagedIndex(base, fault);
    entries->push_back({std::string(reinterpret_cast<const char*>(t.Key) + prefix_length,
                                    static_cast<size_t>(t.Length - prefix_length)),
                        postings});
  }
  return true;
}

void IntersectMfns(std::vector<int32_t>* a, const std::vector<int32_t>& b) {
  std::vector<int32_t> out;
  std::set_intersection(a->begin(), a->end(), b.begin(), b.end(), std::back_inserter(out));
  *a = std::move(out);
}

void UniteMfns(std::vector<int32_t>* a, const std::vector<int32_t>& b) {
  if (a->empty()) {
    *a = b;
    return;
  }
  std::vector<int32_t> out;
  out.reserve(a->size() + b.size());
  std::set_union(a->begin(), a->end(), b.begin(), b.end(), std::back_inserter(out));
  *a = std::move(out);
}

void SubtractMfns(std::vector<int32_t>* a, const std::vector<int32_t>& b) {
  std::vector<int32_t> out;
  std::set_difference(a->begin(), a->end(), b.begin(), b.end(), std::back_inserter(out));
  *a = std::move(out);
}
