#include "rebuild/index_check.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "inverted/dictionary.h"
#include "inverted/postings.h"
#include "isis/file_format.h"
#include "isis/record_reader.h"

namespace {

using Place = std::array<int32_t, 4>;

Place PlaceOf(const Posting& p) { return {p.Mfn, p.Tag, p.Occurrence, p.Word}; }

std::string KeyOf(const DictionaryTerm& term) {
  return std::string(reinterpret_cast<const char*>(term.Key), term.Length);
}

}  // namespace

bool CompareIndexes(InvertedFile& stored, InvertedFile& rebuilt, size_t most_details, IndexCheck* check,
                    std::string* error) {
  *check = IndexCheck{};
  DictionaryCursor a, b;
  if (!SeekDictionary(stored, nullptr, 0, &a)) {
    *error = std::string("the stored index is damaged: ") + stored.Error;
    return false;
  }
  SeekDictionary(rebuilt, nullptr, 0, &b);
  DictionaryTerm x, y;
  DictionaryStep sx = NextTerm(stored, a, &x), sy = NextTerm(rebuilt, b, &y);
  std::vector<Posting> px, py;
  std::vector<int32_t> records;
  auto add = [&](IndexDifference::Kind kind, const std::string& key, std::vector<Place> only_stored,
                 std::vector<Place> only_rebuilt) {
    for (const Place& p : only_stored) records.push_back(p[0]);
    for (const Place& p : only_rebuilt) records.push_back(p[0]);
    if (check->Details.size() < most_details) {
      check->Details.push_back({kind, key, std::move(only_stored), std::move(only_rebuilt)});
    }
  };
  while (sx == DictionaryStep::kTerm || sy == DictionaryStep::kTerm) {
    const int order = sx != DictionaryStep::kTerm   ? 1
                      : sy != DictionaryStep::kTerm ? -1
                                                    : CompareKeys(x.Key, x.Length, y.Key, y.Length);
    std::vector<Place> left, right;
    if (order <= 0) {
      if (!ReadPostings(stored, x.Place, &px)) break;
      ++check->StoredTerms;
    }
    if (order >= 0) {
      ReadPostings(rebuilt, y.Place, &py);
      ++check->RebuiltTerms;
    }
    if (order < 0) {
      for (const Posting& p : px) left.push_back(PlaceOf(p));
      ++check->OnlyStored;
      add(IndexDifference::kOnlyStored, KeyOf(x), std::move(left), {});
    } else if (order > 0) {
      for (const Posting& p : py) right.push_back(PlaceOf(p));
      ++check->OnlyRebuilt;
      add(IndexDifference::kOnlyRebuilt, KeyOf(y), {}, std::move(right));
    } else {
      std::vector<Place> s, r;
      for (const Posting& p : px) s.push_back(PlaceOf(p));
      for (const Posting& p : py) r.push_back(PlaceOf(p));
      // Both lists ascend: what one holds beyond the other, duplicates counted.
      std::set_difference(s.begin(), s.end(), r.begin(), r.end(), std::back_inserter(left));
      std::set_difference(r.begin(), r.end(), s.begin(), s.end(), std::back_inserter(right));
      if (!left.empty() || !right.empty() || x.Tree != y.Tree) {
        ++check->OtherPostings;
        add(IndexDifference::kPostings, KeyOf(x), std::move(left), std::move(right));
      }
    }
    if (order <= 0) sx = NextTerm(stored, a, &x);
    if (order >= 0) sy = NextTerm(rebuilt, b, &y);
  }
  if (sx == DictionaryStep::kDamaged || (sx == DictionaryStep::kTerm && stored.Error[0] != '\0')) {
    *error = std::string("the stored index is damaged: ") + stored.Error;
    return false;
  }
  std::sort(records.begin(), records.end());
  records.erase(std::unique(records.begin(), records.end()), records.end());
  check->Records = std::move(records);
  return true;
}

std::vector<int32_t> RecordsChangedSinceInversion(DatabaseHandle& db) {
  std::vector<int32_t> changed;
  const int64_t last = LastMfn(db);
  // The flags sit in the offset part of a pointer; an FFI file's shifted pointers keep none.
  if (db.PointerShift != 0) return changed;
  for (int64_t mfn = 1; mfn <= last && mfn <= INT32_MAX; ++mfn) {
    // The cross-reference entry alone, without the record: the reader's own first steps.
    LoadXrfBlock(LocateXrfEntry(static_cast<int32_t>(mfn), db), db);
    if (db.XrfEntry < 1 || db.XrfEntry > kXrfEntriesPerBlock) continue;
    const int32_t pointer = Int32At(db.XrfBlock + 4 * db.XrfEntry);
    if (pointer == kPhysicallyDeletedPointer || pointer == 0) continue;
    const int64_t magnitude = pointer < 0 ? -static_cast<int64_t>(pointer) : pointer;
    if ((magnitude % kPointerBlockUnit) & (512 | 1024)) changed.push_back(static_cast<int32_t>(mfn));
  }
  return changed;
}
