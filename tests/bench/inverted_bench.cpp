// The inverted file of abcd/marc: a term looked up (root to leaf and its postings), a page of
// 20 dictionary terms with their counts from a prefix, and the AND of two of its most frequent
// terms; beside them, one read of the whole .IFP (what cat pays for the postings file) as the
// scale to judge them by.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "inverted/dictionary.h"
#include "inverted/postings.h"
#include "inverted/query.h"
#include "support/temp_dir.h"

namespace {

const std::string kMarc = TestDataPath("abcd/marc/marc");

struct OpenIndex {
  std::unique_ptr<InvertedFile> inv = std::make_unique<InvertedFile>();
  OpenIndex() { OpenInvertedFile(kMarc, 298, *inv); }
  ~OpenIndex() { CloseInvertedFile(*inv); }
};

void BM_TermLookup(benchmark::State& state) {
  OpenIndex index;
  uint8_t key[kMaxKeyLength];
  const int length = FoldTerm("SAO PAULO :", key);
  std::vector<Posting> postings;
  for (auto _ : state) {
    bool found = false;
    DictionaryTerm term;
    FindTerm(*index.inv, key, length, &found, &term);
    ReadPostings(*index.inv, term.Place, &postings);
    benchmark::DoNotOptimize(postings.data());
  }
  state.counters["postings"] = static_cast<double>(postings.size());
}
BENCHMARK(BM_TermLookup);

void BM_DictionaryPage(benchmark::State& state) {
  OpenIndex index;
  uint8_t key[kMaxKeyLength];
  const int length = FoldTerm("SAO", key);
  for (auto _ : state) {
    DictionaryCursor cursor;
    SeekDictionary(*index.inv, key, length, &cursor);
    int64_t total = 0;
    for (int i = 0; i < 20; ++i) {
      DictionaryTerm term;
      if (NextTerm(*index.inv, cursor, &term) != DictionaryStep::kTerm) break;
      int32_t count = 0;
      ReadPostingsCount(*index.inv, term.Place, &count);
      total += count;
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_DictionaryPage);

void BM_AndOfFrequentTerms(benchmark::State& state) {
  OpenIndex index;
  std::vector<int32_t> mfns;
  std::string error;
  for (auto _ : state) {
    RunQuery(*index.inv, "TW_DE * DE", &mfns, &error);
    benchmark::DoNotOptimize(mfns.data());
  }
  state.counters["mfns"] = static_cast<double>(mfns.size());
}
BENCHMARK(BM_AndOfFrequentTerms);

void BM_ReadWholeIfp(benchmark::State& state) {
  const int fd = open((kMarc + ".ifp").c_str(), O_RDONLY);
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    const ssize_t got = pread(fd, buffer.data(), buffer.size(), 0);
    benchmark::DoNotOptimize(got);
  }
  close(fd);
}
BENCHMARK(BM_ReadWholeIfp);

}  // namespace
