// Several threads write what one thread writes, byte for byte: whole runs, ranges that begin
// and end inside chunks, --active-only, and damage in the middle of the range, which ends the
// run after the same records with the same error.
#include "dump/parallel_dump.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dump/dump_options.h"
#include "dump/record_range.h"
#include "dump_test_util.h"
#include "isis/database_name.h"
#include "platform/halt.h"
#include "support/isis_writer.h"

namespace {

constexpr int32_t kRecords = 5 * kChunkMfns + 123;

IsisFixture ManyRecords() {
  IsisFixture fx;
  for (int32_t mfn = 1; mfn <= kRecords; ++mfn) {
    if (mfn % 11 == 0) continue;  // absent
    AddRecord(fx, {.mfn = mfn,
                   .fields = {{10, "record " + std::to_string(mfn)}, {20, std::string(static_cast<size_t>(mfn % 300), 'w')}},
                   .leader_status = static_cast<int16_t>(mfn % 7 == 0)});
  }
  SetPointer(fx, kRecords, PackPointer(fx.next_block, fx.next_offset));
  return fx;
}

void ExpectSameOnThreads(const std::vector<std::string>& args, const std::string& what) {
  std::vector<std::string> one{"--jobs=1"};
  one.insert(one.end(), args.begin(), args.end());
  const DumpResult single = RunDumpInProcess(one);
  for (const char* jobs : {"2", "5", "16"}) {
    std::vector<std::string> many{"-j", jobs};
    many.insert(many.end(), args.begin(), args.end());
    const DumpResult parallel = RunDumpInProcess(many);
    EXPECT_EQ(parallel.code, single.code) << what << " -j " << jobs;
    EXPECT_EQ(parallel.err, single.err) << what << " -j " << jobs;
    EXPECT_TRUE(parallel.out == single.out) << what << " -j " << jobs << ": outputs differ";
  }
}

TEST(ParallelDump, ThreadsWriteWhatOneThreadWrites) {
  TempDir dir;
  const std::string base = WriteFixture(ManyRecords(), dir.path(), "MANY");
  const std::vector<std::vector<std::string>> cases = {
      {base},
      {"-f", "jsonl", base},
      {"-a", base},
      {"-f", "jsonl", "-a", "-e", "raw", base},
      {base, "1000", std::to_string(3 * kChunkMfns + 7)},
      {"-f", "jsonl", base, std::to_string(kChunkMfns), std::to_string(kChunkMfns * 2 + 1)},
  };
  for (const auto& args : cases) ExpectSameOnThreads(args, ::testing::PrintToString(args));
}

// Chunks whose text would pass the budget, and records too large for a chunk's text, are
// finished by the writing thread; the output stays the same.
TEST(ParallelDump, TheRestOfALargeChunkIsWrittenStraightThrough) {
  TempDir dir;
  IsisFixture fx;
  for (int32_t mfn = 1; mfn <= 2 * kChunkMfns + 50; ++mfn) {
    std::vector<FieldSpec> fields{{10, "record " + std::to_string(mfn)}, {20, std::string(4500, 'b')}};
    if (mfn % 700 == 0) {
      for (int i = 0; i < 10; ++i) fields.push_back({30, std::string(30000, 'c')});  // 300 KB whole
    }
    AddRecord(fx, {.mfn = mfn, .fields = fields});
  }
  const std::string base = WriteFixture(fx, dir.path(), "LARGE");
  ExpectSameOnThreads({"-f", "jsonl", base}, "large records");
  ExpectSameOnThreads({"-f", "jsonl", base, "600", std::to_string(kChunkMfns + 800)}, "large records, a range");

  // Small records first make the chunks long; the large ones after them then pass the
  // chunk's budget.
  IsisFixture mixed;
  for (int32_t mfn = 1; mfn <= 6 * kChunkMfns; ++mfn) {
    const size_t size = mfn <= 4 * kChunkMfns ? 10 : 4500;
    AddRecord(mixed, {.mfn = mfn, .fields = {{10, "record " + std::to_string(mfn)}, {20, std::string(size, 'm')}}});
  }
  ExpectSameOnThreads({"-f", "jsonl", WriteFixture(mixed, dir.path(), "MIXED")}, "small then large records");
}

TEST(ParallelDump, DamageInTheMiddleEndsAfterTheSameRecords) {
  TempDir dir;
  // A master file whose last block is there only in part, and one record pointing into it.
  IsisFixture cut = ManyRecords();
  SetPointer(cut, 3 * kChunkMfns + 5, PackPointer(cut.next_block, 0));
  IsisFiles cut_files = BuildFiles(cut);
  cut_files.mst.resize(cut_files.mst.size() - 100);
  const std::string partial = WriteFiles(cut_files, dir.path(), "PART");
  // A cross-reference file that ends early.
  IsisFixture short_xrf = ManyRecords();
  short_xrf.xrf_blocks = 60;
  const std::string missing = WriteFixture(short_xrf, dir.path(), "XRF");

  for (const std::string& base : {partial, missing}) {
    for (const char* format : {"listing", "jsonl"}) {
      const DumpResult run = RunDumpInProcess({"-j", "4", "-f", format, base});
      EXPECT_EQ(run.code, 100) << base;
      EXPECT_FALSE(run.out.empty());
      ExpectSameOnThreads({"-f", format, base}, base + " " + format);
    }
  }
}

// Chunks of a few MFNs, as the caller may ask: many chunk borders in a small database, some of
// them inside a run of absent records or right before the damaged one.
struct ChunkedRun {
  std::string text;
  std::optional<int> error;
};

ChunkedRun RunInChunks(const std::string& base, const std::vector<std::string>& options_args, int64_t to,
                       int64_t chunk_mfns) {
  std::vector<std::string> args = options_args;
  args.push_back(base);
  const DumpOptions options = ParseDumpOptions(args);
  TextEncoder encoder;
  EXPECT_EQ(OpenTextEncoder(options.encoding, &encoder), 0);
  auto db = std::make_unique<DatabaseHandle>();
  ShortText directory, name;
  TakeDatabaseArgument(options.database, &directory, &name);
  OpenDatabase(directory, name, *db);
  RecordWindows windows;
  OpenRecordWindows(*db, &windows);
  ChunkedRun run;
  OutputBuffer out;
  OpenOutputToText(&out, &run.text);
  try {
    if (chunk_mfns > 0) {
      DumpRecordsInParallel(1, to, 3, chunk_mfns, options, *db, windows, encoder, out);
    } else {
      WholeRecord record;
      DumpRecords(1, to, options, *db, windows, encoder, record, out);
    }
  } catch (const RunTimeError& error) {
    run.error = error.code;
  }
  FlushOutput(out);
  CloseDatabase(*db);
  return run;
}

TEST(ParallelDump, ChunksOfAFewMfnsWriteWhatOneThreadWrites) {
  TempDir dir;
  const std::string whole = WriteFixture(ManyRecords(), dir.path(), "MANY");
  IsisFixture cut = ManyRecords();
  SetPointer(cut, 40, PackPointer(cut.next_block, 0));
  IsisFiles cut_files = BuildFiles(cut);
  cut_files.mst.resize(cut_files.mst.size() - 100);
  const std::string partial = WriteFiles(cut_files, dir.path(), "PART");
  for (const std::string& base : {whole, partial}) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"-f", "jsonl", "-a"}}) {
      const ChunkedRun one = RunInChunks(base, args, 60, 0);
      EXPECT_EQ(one.error.has_value(), base == partial);
      for (int64_t chunk : {1, 3, 7}) {
        const ChunkedRun many = RunInChunks(base, args, 60, chunk);
        EXPECT_EQ(many.error, one.error) << base << " in chunks of " << chunk;
        EXPECT_TRUE(many.text == one.text) << base << " in chunks of " << chunk << ": outputs differ";
      }
    }
  }
}

}  // namespace

