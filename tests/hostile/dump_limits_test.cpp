// zempo-dump over damaged records: directories that claim far more field data than the file
// holds, entry counts at the 16-bit limit, pointers past the file's end. The export stays in
// proportion to the file (what lies past its end reads as zeros, at most 8000 bytes of them a
// record), every JSON line parses, and the run ends normally.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../fuzz/text_checks.h"
#include "dump/dump_run.h"
#include "isis/whole_record.h"
#include "support/isis_writer.h"
#include "support/temp_dir.h"

namespace {

// `fields` fields of one claimed length each, in a record whose bytes end with its directory.
RecordSpec Claiming(int32_t mfn, int fields, int16_t length) {
  RecordSpec record{.mfn = mfn};
  for (int i = 0; i < fields; ++i) record.fields.push_back({.tag = 10, .text = "", .length = length});
  return record;
}

struct DumpLimitCase {
  const char* name;
  IsisFixture fx;
  size_t most_field_bytes;  // a record's field bytes in the JSON export, at most (the padding of
                            // the last block is in the file, and counts)
};

std::vector<DumpLimitCase> Cases() {
  std::vector<DumpLimitCase> cases;
  {
    IsisFixture fx;
    const int32_t at = AddRecord(fx, Claiming(1, 1000, 32767));  // 32 MB that no file holds
    for (int m = 2; m <= 20; ++m) SetPointer(fx, m, at);
    cases.push_back({"a directory claiming 32 MB, twenty times", fx, 8000 + kBlockSize});
  }
  {
    IsisFixture fx;
    AddRecord(fx, {.mfn = 1, .fields = {{10, "um"}}, .entry_count = 32767});
    cases.push_back({"an entry count of 32767 past the end", fx, 8000 + kBlockSize});
  }
  {
    IsisFixture fx;
    SetPointer(fx, 1, PackPointer(1048575, 0));
    cases.push_back({"a pointer past the end", fx, 0});
  }
  {
    IsisFixture fx;
    AddRecord(fx, {.mfn = 1, .fields = {{10, std::string(3000, 'a')}, {20, "b", 32767}}});
    cases.push_back({"a field that runs 32 KB past the end", fx, 3000 + 8000 + kBlockSize});
  }
  return cases;
}

// The number of bytes of field text in one JSON line: the dump writes zeros as \u0000.
size_t FieldBytes(const std::string& line) {
  size_t n = 0;
  const size_t fields = line.find("\"fields\":");
  for (size_t i = fields; i < line.size(); ++i) {
    if (line.compare(i, 6, "\\u0000") == 0) {
      n += 1;
      i += 5;
    } else if (line[i] == 'a' || line[i] == 'b') {
      ++n;
    }
  }
  return n;
}

TEST(DumpLimits, DamagedDirectoriesExportInProportionToTheFile) {
  for (const DumpLimitCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string stem = WriteFixture(c.fx, dir.path(), "DB");
    std::string text;
    OutputBuffer out;
    OpenOutputToText(&out, &text);
    std::ostringstream err;
    ASSERT_EQ(RunDump({"--format=jsonl", "--encoding=raw", stem}, out, err), 0) << err.str();
    std::istringstream lines(text);
    std::string line;
    int records = 0;
    while (std::getline(lines, line)) {
      ++records;
      EXPECT_EQ(fuzz::CheckJsonLine(line), "") << line.substr(0, 200);
      EXPECT_LE(FieldBytes(line), c.most_field_bytes) << "record " << records;
    }
    EXPECT_EQ(records, static_cast<int>(c.fx.pointers.size()));
  }
}

// A directory that claims 9.8 MB the file does hold (the records after it): the reading holds
// no more than its bound, the record is cut there and said to be, on one thread or several.
TEST(DumpLimits, ARecordWhoseFieldsTheFileHoldsIsCutAtTheBoundOfAReading) {
  IsisFixture fx;
  const int32_t at = AddRecord(fx, Claiming(1, 300, 32767));
  for (int m = 2; m <= 6; ++m) SetPointer(fx, m, at);
  fx.mst += std::string(size_t{10} << 20, 'a');
  TempDir dir;
  const std::string stem = WriteFixture(fx, dir.path(), "DB");
  {
    // What one reading holds: the window over the master file stays within the bound.
    auto db = std::make_unique<DatabaseHandle>();
    OpenDatabase(MakeText(dir.path() + "/"), MakeText("DB"), *db);
    RecordWindows windows;
    OpenRecordWindows(*db, &windows);
    WholeRecord record;
    ReadWholeRecord(1, false, *db, windows, &record);
    int64_t bytes = 0;
    for (const WholeField& field : record.fields) bytes += field.length;
    EXPECT_TRUE(record.cut);
    EXPECT_EQ(record.claimed_bytes, int64_t{300} * 32767);
    EXPECT_EQ(bytes, kMostWholeRecordBytes);
    EXPECT_LE(windows.mst.capacity, static_cast<size_t>(kMostWholeRecordBytes + (int64_t{1} << 20)));
    CloseDatabase(*db);
  }
  std::string one_thread;
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    std::string text;
    OutputBuffer out;
    OpenOutputToText(&out, &text);
    std::ostringstream err;
    ASSERT_EQ(RunDump({"--format=jsonl", "--jobs", jobs, stem}, out, err), 0) << err.str();
    std::istringstream lines(text);
    std::string line;
    int records = 0;
    while (std::getline(lines, line)) {
      ++records;
      EXPECT_EQ(FieldBytes(line), static_cast<size_t>(kMostWholeRecordBytes)) << "record " << records;
    }
    EXPECT_EQ(records, 6);
    EXPECT_NE(err.str().find("zempo-dump: jsonl: 6 records cut at 8 MiB of field text"), std::string::npos) << err.str();
    if (one_thread.empty()) {
      one_thread = text;
    } else {
      EXPECT_TRUE(text == one_thread);
    }
  }
}

}  // namespace
