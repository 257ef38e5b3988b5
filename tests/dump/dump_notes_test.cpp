// The notes' tally: by cause and tag, each record once a cause and tag, whatever order the
// causes and tags come in; and the same after a tally is copied, moved, swapped, merged into
// another or said, each of which must leave no count of one tally reachable from another.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <utility>

#include "dump/dump_notes.h"

namespace {

using Counted = std::map<uint32_t, std::pair<int64_t, int64_t>>;  // key: fields, records

Counted CountsOf(const DumpNotes& notes) {
  Counted counted;
  for (const auto& [key, count] : notes.counts) counted[key] = {count.fields, count.records};
  return counted;
}

// Records `from` to `to`, each noting a few of 40 causes and tags, some twice: more than the
// counts looked up last keep, in turns that make them share their places. The causes and tags
// of record n are those of record n - `again` (the ones last looked up, for a tally that
// goes on from another).
void NoteRecords(DumpNotes& notes, Counted& expected, int64_t from, int64_t to, int64_t again = 0) {
  for (int64_t mfn = from; mfn <= to; ++mfn) {
    const int64_t shape = mfn - again;
    std::map<uint32_t, bool> seen;
    for (int64_t k = 0; k < 1 + shape % 7; ++k) {
      const auto kind = static_cast<NoteKind>((shape + k) % static_cast<int64_t>(NoteKind::kCount));
      const auto tag = static_cast<int32_t>(1000 + (shape * 7 + k * 3) % 40 - (k == 2 ? 2000 : 0));
      for (int twice = 0; twice < 1 + (k == 1); ++twice) {
        CountNote(notes, kind, tag, mfn);
        auto& [fields, records] = expected[NoteKey(kind, tag)];
        ++fields;
        if (!seen[NoteKey(kind, tag)]) ++records;
        seen[NoteKey(kind, tag)] = true;
      }
    }
  }
}

TEST(DumpNotes, CountsByCauseAndTagThroughCopiesMovesAndMerges) {
  DumpNotes notes;
  Counted expected;
  NoteRecords(notes, expected, 1, 60);
  ASSERT_GT(expected.size(), 30u);
  EXPECT_EQ(CountsOf(notes), expected);

  // A copy counts on its own, also the causes and tags the original looked up last.
  DumpNotes copy = notes;
  Counted copy_expected = expected;
  NoteRecords(copy, copy_expected, 61, 70, 1);
  EXPECT_EQ(CountsOf(copy), copy_expected);
  EXPECT_EQ(CountsOf(notes), expected);
  copy = notes;
  copy_expected = expected;
  NoteRecords(copy, copy_expected, 71, 80, 1);
  EXPECT_EQ(CountsOf(copy), copy_expected);
  EXPECT_EQ(CountsOf(notes), expected);

  // Moved and swapped, the counts go with their tally; the tally moved from, given new
  // counts, counts on its own.
  DumpNotes moved = std::move(notes);
  NoteRecords(moved, expected, 76, 80);
  EXPECT_EQ(CountsOf(moved), expected);
  notes = DumpNotes{};
  Counted fresh;
  NoteRecords(notes, fresh, 81, 85, 1);
  EXPECT_EQ(CountsOf(notes), fresh);
  std::swap(notes, moved);
  NoteRecords(notes, expected, 86, 90);
  NoteRecords(moved, fresh, 86, 90);
  EXPECT_EQ(CountsOf(notes), expected);
  EXPECT_EQ(CountsOf(moved), fresh);

  // Merged into the run's tally, the chunk's is empty and counts again from nothing; so does
  // a tally once said.
  DumpNotes run;
  Counted run_expected;
  NoteRecords(run, run_expected, 1, 3);
  MergeNotes(run, notes);
  for (const auto& [key, count] : expected) {
    run_expected[key].first += count.first;
    run_expected[key].second += count.second;
  }
  EXPECT_EQ(CountsOf(run), run_expected);
  EXPECT_TRUE(notes.counts.empty());
  Counted again;
  NoteRecords(notes, again, 91, 95);
  EXPECT_EQ(CountsOf(notes), again);
  std::ostringstream said;
  PrintNotes(run, said);
  EXPECT_NE(said.str().find(" fields left out, in "), std::string::npos);
  Counted after;
  NoteRecords(run, after, 96, 99);
  EXPECT_EQ(CountsOf(run), after);
}

}  // namespace
