// Terms of a base to the records that hold them, through the base's term source (its inverted
// file or its word index), and the base's terms in order for scan. The caller holds the base's
// lock. Terms are in the base's code page, folded as the keys are (letters a-z to upper case).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "serve/served_base.h"

// A right-truncated term that reaches more keys than this is refused (Bib-1 7), so that one
// request cannot walk a whole dictionary.
constexpr int kMaxTruncatedKeys = 5000;

// A search that cannot be answered: a Bib-1 diagnostic and its additional information.
struct SearchFault {
  int code = 0;
  std::string addinfo;
};

struct TermQuery {
  const UseTarget* target = nullptr;
  std::string term;       // as the client typed it, in the base's code page
  bool truncated = false;  // every key that starts with the term
  bool phrase = false;     // the whole term as one key, not its words
};

// The MFNs of the records that hold the term, ascending, each once.
bool LookupTerm(ServedBase& base, const TermQuery& query, std::vector<int32_t>* mfns, SearchFault* fault);

struct ScanEntry {
  std::string term;  // without the prefix, in the base's code page
  int32_t count;     // records (word index) or postings (inverted file)
};

// Up to `count` terms of one use from `term` on (the first at or after it); `before` of the
// terms just before it come first when the base has them. The target's first prefix is
// scanned (or the plain keys for "any"), or the word index with the target's tags.
bool ScanTerms(ServedBase& base, const UseTarget& target, const std::string& term, int before, int count,
               std::vector<ScanEntry>* entries, SearchFault* fault);

// MFN sets: ascending, each once.
void IntersectMfns(std::vector<int32_t>* a, const std::vector<int32_t>& b);
void UniteMfns(std::vector<int32_t>* a, const std::vector<int32_t>& b);
void SubtractMfns(std::vector<int32_t>* a, const std::vector<int32_t>& b);
