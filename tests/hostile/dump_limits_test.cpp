// zempo-dump over damaged records: directories that claim far more field data than the file
// holds, entry counts at the 16-bit limit, pointers past the file's end. The export stays in
// proportion to the file (what lies past its end reads as zeros, at most 8000 bytes of them a
// record), every JSON line parses, and the run ends normally.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../../fuzz/text_checks.h"
#include "dump/dump_run.h"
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

}  // namespace
