// Records per second: reading every record of a generated database of 100,000 records, and
// reading and listing each one on the console as the browse loop does.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "isis/record_reader.h"
#include "platform/scripted_host.h"
#include "platform/machine.h"
#include "present/record_display.h"
#include "screen/console.h"
#include "support/isis_writer.h"
#include "support/temp_dir.h"

namespace {

constexpr int32_t kRecords = 100000;

// A catalogue-like record: eight to twelve fields of 5 to 200 bytes, one in ten over 255.
RecordSpec BenchRecord(int32_t mfn) {
  RecordSpec record{.mfn = mfn, .leader_status = static_cast<int16_t>(mfn % 50 == 0 ? 1 : 0)};
  uint32_t state = static_cast<uint32_t>(mfn) * 2654435761u;
  const int fields = 8 + static_cast<int>(state % 5);
  for (int i = 0; i < fields; ++i) {
    state = state * 1103515245u + 12345u;
    int length = 5 + static_cast<int>((state >> 8) % 196);
    if ((state >> 20) % 10 == 0) length = 300;
    std::string text;
    for (int k = 0; k < length; ++k) text.push_back(k % 7 == 6 ? ' ' : static_cast<char>('a' + (k + i) % 26));
    record.fields.push_back({static_cast<int16_t>(10 * (i + 1)), text});
  }
  return record;
}

struct BenchDatabase {
  TempDir dir;
  std::unique_ptr<DatabaseHandle> db = std::make_unique<DatabaseHandle>();

  BenchDatabase() {
    IsisFixture fx;
    for (int32_t mfn = 1; mfn <= kRecords; ++mfn) AddRecord(fx, BenchRecord(mfn));
    WriteFixture(fx, dir.path(), "bench");
    OpenDatabase(MakeText(dir.path() + "/"), MakeText("bench"), *db);
  }
  ~BenchDatabase() { CloseDatabase(*db); }
};

DatabaseHandle& Database() {
  static BenchDatabase bench;
  return *bench.db;
}

void BM_ReadRecord(benchmark::State& state) {
  DatabaseHandle& db = Database();
  int32_t mfn = 1;
  for (auto _ : state) {
    ReadRecord(mfn, false, db);
    benchmark::DoNotOptimize(db.Fields.FillPosition);
    mfn = mfn % kRecords + 1;
  }
  state.counters["records_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadRecord)->Iterations(10 * kRecords);

void BM_ReadAndShowRecord(benchmark::State& state) {
  DatabaseHandle& db = Database();
  ScriptedHost host;
  SetCurrentHost(&host);
  host.StartMachine(Pc());
  ConsoleStartup();
  int32_t mfn = 1;
  for (auto _ : state) {
    ReadRecord(mfn, false, db);
    ShowRecord(db);
    mfn = mfn % kRecords + 1;
  }
  SetCurrentHost(nullptr);
  state.counters["records_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadAndShowRecord)->Iterations(kRecords);

}  // namespace
