// The stored index against a rebuild: which terms only one of them holds, which terms' postings
// differ, and in which records; and the records the cross-reference file flags as changed
// since the last inversion, which explain most differences of a stale index.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "inverted/inverted_file.h"
#include "isis/database.h"

struct IndexDifference {
  enum Kind : uint8_t { kOnlyStored, kOnlyRebuilt, kPostings } What;
  std::string Key;
  // The postings only one side holds, as [mfn, tag, occurrence, word] (every one of a term
  // that only one side holds).
  std::vector<std::array<int32_t, 4>> OnlyStored, OnlyRebuilt;
};

struct IndexCheck {
  int64_t StoredTerms = 0, RebuiltTerms = 0;
  int64_t OnlyStored = 0, OnlyRebuilt = 0, OtherPostings = 0;
  std::vector<int32_t> Records;        // whose postings differ, ascending
  std::vector<int32_t> ChangedSince;   // flagged modified or new in the cross-reference file
  std::vector<IndexDifference> Details;  // the first `most_details`
};

// Compares the two dictionaries whole. False on damage of either (`error`).
bool CompareIndexes(InvertedFile& stored, InvertedFile& rebuilt, size_t most_details, IndexCheck* check,
                    std::string* error);

// The records of `db` whose cross-reference entry carries the flag of a record modified (512)
// or added (1024) since the last inversion.
std::vector<int32_t> RecordsChangedSinceInversion(DatabaseHandle& db);
