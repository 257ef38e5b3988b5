// A lookup in a rebuilt index against the same lookup in the stored one: bases/marc's index
// rebuilt from its select table, and its stored files; every 10th term of the dictionary looked
// up with its postings read, the same terms in both. The rebuilt index is to be at least as fast.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "inverted/dictionary.h"
#include "inverted/postings.h"
#include "isis/database_name.h"
#include "rebuild/rebuild.h"

namespace {

const std::string kMarc = std::string(ZEMPORAL_TESTDATA_DIR) + "/../bases/marc/data/marc";

struct Indexes {
  std::unique_ptr<DatabaseHandle> db = std::make_unique<DatabaseHandle>();
  IndexTables tables;
  PreparedSelect select;
  BuiltIndex index;
  std::unique_ptr<InvertedFile> stored = std::make_unique<InvertedFile>();
  std::unique_ptr<InvertedFile> rebuilt = std::make_unique<InvertedFile>();
  std::vector<DictionaryTerm> terms;

  Indexes() {
    ShortText directory, base;
    SplitDatabaseArgument(MakeText(kMarc), &directory, &base);
    ResetDatabaseHandle(*db);
    OpenDatabase(directory, base, *db);
    std::string error, text;
    LoadIndexTables(kMarc, {}, &tables, &error);
    SelectTable table;
    ReadSmallFile(kMarc + ".fst", kMaxSelectTableBytes, &text, &error);
    ParseSelectTable(text, &table, &error);
    PrepareSelectTable(table, ToString(directory), ToString(base), tables, &select, &error);
    RebuildNotes notes;
    RebuildIndex(*db, select, tables, RebuildSettings{}, &index, &notes, &error);
    OpenInvertedFile(kMarc, 298, *stored);
    OpenBuiltIndex(index, 298, *rebuilt);
    DictionaryCursor cursor;
    SeekDictionary(*stored, nullptr, 0, &cursor);
    DictionaryTerm term;
    for (int i = 0; NextTerm(*stored, cursor, &term) == DictionaryStep::kTerm; ++i) {
      if (i % 10 == 0) terms.push_back(term);
    }
  }
  ~Indexes() {
    CloseInvertedFile(*stored);
    CloseDatabase(*db);
  }
};

Indexes& TheIndexes() {
  static Indexes indexes;
  return indexes;
}

void Lookups(benchmark::State& state, InvertedFile& inv) {
  const std::vector<DictionaryTerm>& terms = TheIndexes().terms;
  std::vector<Posting> postings;
  int64_t found = 0;
  for (auto _ : state) {
    for (const DictionaryTerm& wanted : terms) {
      bool is_there = false;
      DictionaryTerm term;
      FindTerm(inv, wanted.Key, wanted.Length, &is_there, &term);
      if (is_there && ReadPostings(inv, term.Place, &postings)) found += static_cast<int64_t>(postings.size());
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["terms"] = static_cast<double>(terms.size());
  state.counters["lookups/s"] =
      benchmark::Counter(static_cast<double>(terms.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StoredLookup(benchmark::State& state) { Lookups(state, *TheIndexes().stored); }
void BM_RebuiltLookup(benchmark::State& state) { Lookups(state, *TheIndexes().rebuilt); }
BENCHMARK(BM_StoredLookup);
BENCHMARK(BM_RebuiltLookup);

}  // namespace
