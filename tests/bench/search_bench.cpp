// The browser's search against a plain sequential read of the same records, on a database
// named on the command line (tools/make_bench_db makes a large one):
//   search_bench DIR/BASE [RUNS]
// Each run reads MFN 1 to the last with ReadRecord alone, then searches the same records for a
// text that none holds (so every record is read and compared); the runs alternate and the
// medians are printed with their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/search.h"
#include "isis/record_reader.h"
#include "platform/machine.h"
#include "platform/scripted_host.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: search_bench DIR/BASE [RUNS]\n");
    return 1;
  }
  const std::string stem = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  ScriptedHost host;
  SetCurrentHost(&host);
  host.StartMachine(Pc());
  StartDrawingModules(ColourSource::kBuiltIn);
  const size_t slash = stem.rfind('/');
  auto db = std::make_unique<DatabaseHandle>();
  ResetDatabaseHandle(*db);
  OpenDatabase(MakeText(slash == std::string::npos ? "" : stem.substr(0, slash + 1)),
               MakeText(slash == std::string::npos ? stem : stem.substr(slash + 1)), *db);
  const int32_t next = NextMfn(*db);
  std::vector<double> plain, search;
  long long checksum = 0;
  for (int run = 0; run < runs; ++run) {
    auto start = std::chrono::steady_clock::now();
    for (int32_t mfn = 1; mfn < next; ++mfn) {
      ReadRecord(mfn, false, *db);
      checksum += db->Fields.FillPosition;
    }
    plain.push_back(SecondsSince(start));
    LastSearch last{};
    last.kind = SearchKind::kText;
    last.text = MakeText("texto que nenhum registro tem");
    start = std::chrono::steady_clock::now();
    const SearchOutcome outcome = SearchForward(*db, 1, last);
    search.push_back(SecondsSince(start));
    if (outcome != SearchOutcome::kNotFound || RecordsSearched() != next - 1) {
      std::fprintf(stderr, "search_bench: the search did not read every record\n");
      return 1;
    }
  }
  const double p = Median(plain), s = Median(search);
  std::printf("records %d, runs %d (checksum %lld)\n", next - 1, runs, checksum);
  std::printf("plain sequential read: %.3f s (%.0f records/s)\n", p, (next - 1) / p);
  std::printf("search, not found:     %.3f s (%.0f records/s)\n", s, (next - 1) / s);
  std::printf("search / plain read:   %.2f\n", s / p);
  CloseDatabase(*db);
  return 0;
}
