// The fuzz entries' own yardsticks, so that a clean fuzz run means something: the JSON and
// terminal-text checks reject what they must, the plain reading of a colour file and of a
// record gives what the file holds, and the input layouts come apart as they were packed.
#include <gtest/gtest.h>

#include <string>

#include "../../fuzz/colours_entry.h"
#include "../../fuzz/database_entry.h"
#include "../../fuzz/seed_inputs.h"
#include "../../fuzz/fuzz_support.h"
#include "../../fuzz/reference_record.h"
#include "../../fuzz/text_checks.h"
#include "present/record_display.h"
#include "support/isis_writer.h"

namespace {

TEST(FuzzChecks, JsonLinesAndTerminalText) {
  struct Case {
    const char* text;
    bool json;
    bool terminal_safe;
  };
  const Case cases[] = {
      {R"({"mfn":1,"fields":[[10,"D\u00e9 \"x\" \\"],[-2,""]],"x":true,"y":null,"z":-0.5e+3})", true, true},
      {"{\"a\":\"\xc3\xa9\"}", true, true},
      {"{\"a\":1", false, true},
      {"{\"a\":01}", false, true},
      {"{\"a\":\"\x01\"}", false, false},
      {"[\"\xff\"]", false, false},
      {"[\"\xc0\xaf\"]", false, false},  // overlong "/"
      {"[1] [2]", false, true},
      {"[\"\\x41\"]", false, true},
      {"\xc2\x9b" "2J", false, false},    // C1 CSI
      {"a\x1b[2J", false, false},
      {"a\x7f", false, false},
      {"[\"a\xe2\x80\xae" "b\"]", true, false},  // RIGHT-TO-LEFT OVERRIDE
      {"[\"\xe2\x81\xa6\"]", true, false},        // LEFT-TO-RIGHT ISOLATE
      {"[\"\xe2\x80\x8f\xd8\x9c\"]", true, false},  // RIGHT-TO-LEFT MARK, ARABIC LETTER MARK
      {"[\"\xe2\x80\x94\xe2\x80\xaf\"]", true, true},  // a dash and a narrow blank are no controls
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fuzz::CheckJsonLine(c.text).empty(), c.json) << c.text;
    EXPECT_EQ(fuzz::CheckTerminalSafe(c.text).empty(), c.terminal_safe) << c.text;
  }
  EXPECT_EQ(fuzz::CheckTerminalSafe("ok\nline\n"), "");
}

TEST(FuzzChecks, PlainReadingOfColourFiles) {
  struct Case {
    std::string file;
    bool valid;
    int entry;       // one entry to look at
    uint8_t value;
  };
  const Case cases[] = {
      {"23 98 59 47 121 6 23 6 7 15 113 71 0 139 157 110 111", true, 17, 111},
      {"$17", true, 1, 23},
      {"279", true, 1, 23},
      {"-1", true, 1, 255},
      {"1 2 3", true, 4, 0},
      {"1 2 3 4 5\x1a 6 7", true, 6, 0},
      {"1 9x 3", false, 0, 0},
      {std::string(40, '1'), false, 0, 0},
      {std::string(32, '0') + "7", true, 2, 7},  // a run cut at 32 bytes goes on as the next number
      {"2147483648", false, 0, 0},
      {"-2147483648", true, 1, 0},
      {"$100000000", false, 0, 0},
      {"+", false, 0, 0},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 x", true, 17, 17},
  };
  for (const Case& c : cases) {
    uint8_t table[kColourCount + 1] = {};
    EXPECT_EQ(fuzz::ReferenceColours(c.file, table), c.valid) << c.file;
    if (c.valid) {
      EXPECT_EQ(table[c.entry], c.value) << c.file;
    }
  }
}

TEST(FuzzChecks, PlainReadingOfARecordAcrossBlocks) {
  IsisFixture fx;
  fx.next_block = 3;
  fx.next_offset = 500;
  AddRecord(fx, {.mfn = 1, .fields = {{10, "abc"}, {20, std::string(600, 'q')}, {30, "", -4}}});
  SetPointer(fx, 2, -2048);
  SetPointer(fx, 3, 77);  // block part 0
  const IsisFiles files = BuildFiles(fx);
  const int32_t next = 4;
  const fuzz::ReferenceRecord one = fuzz::ReadReference(files.mst, files.xrf, next, LeaderLayout::kClassic, 1);
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.block, 3);
  EXPECT_EQ(one.position, 501);
  EXPECT_EQ(one.leader.EntryCount, 3);
  EXPECT_EQ(one.data, "abc" + std::string(600, 'q'));
  ASSERT_EQ(one.entries.size(), 3u);
  EXPECT_EQ(one.entries[2].Length, -4);
  EXPECT_EQ(fuzz::ReadReference(files.mst, files.xrf, next, LeaderLayout::kClassic, 2).status, 2);
  EXPECT_EQ(fuzz::ReadReference(files.mst, files.xrf, next, LeaderLayout::kClassic, 3).status, 3);
  EXPECT_TRUE(fuzz::ReadReference(files.mst, files.xrf, next, LeaderLayout::kClassic, 4).out_of_range);
  EXPECT_TRUE(fuzz::ReadReference(files.mst, files.xrf, 200, LeaderLayout::kClassic, 128).xrf_block_missing);
}

TEST(FuzzChecks, InputLayoutsComeApartAsPacked) {
  const std::string packed = fuzz::PackDatabaseInput("master", "xrf");
  const fuzz::DatabaseBytes split =
      fuzz::SplitDatabaseInput(reinterpret_cast<const uint8_t*>(packed.data()), packed.size());
  EXPECT_EQ(split.mst, "master");
  EXPECT_EQ(split.xrf, "xrf");

  const std::vector<KeyEvent> keys = {CharKey('a'), ScanKey(scan::kF10), BreakKey(), CharKey(key::kEnter)};
  const std::string bytes = fuzz::BytesFromKeys(keys);
  const std::vector<KeyEvent> back = fuzz::KeysFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(back.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(back[i].code, keys[i].code);
    EXPECT_EQ(back[i].scan, keys[i].scan);
    EXPECT_EQ(back[i].ctrl_break, keys[i].ctrl_break);
  }
}

// The database entries do their whole round on a real database: they open it, and the display
// entry lists every MFN the input names, so that a clean run of them says something.
TEST(FuzzChecks, TheDatabaseEntriesReadAndListARealDatabase) {
  const std::string mst = fuzz::ReadRealFile(ZEMPORAL_TESTDATA_DIR, "abcd/marc/marc", ".MST");
  const std::string xrf = fuzz::ReadRealFile(ZEMPORAL_TESTDATA_DIR, "abcd/marc/marc", ".XRF");
  ASSERT_FALSE(mst.empty());
  const std::string input = fuzz::PackDatabaseInput(mst, xrf);
  const auto* data = reinterpret_cast<const uint8_t*>(input.data());
  EXPECT_EQ(fuzz::FuzzDatabase(data, input.size()), "");
  ResetRecordListings();
  EXPECT_EQ(fuzz::FuzzDisplay(data, input.size()), "");
  const std::vector<int32_t> mfns = fuzz::MfnsToRead(299, fuzz::MfnPicks(data, input.size()));  // NextMfn 299
  EXPECT_EQ(RecordListings(), static_cast<long>(mfns.size()));
}

// The MFNs an input names: the first four, its picks (modulo a little past NextMfn), the
// extremes around NextMfn and of the type.
TEST(FuzzChecks, TheInputPicksTheMfnsRead) {
  EXPECT_EQ(fuzz::MfnsToRead(299, std::string("\x05\x00\x2c\x01\xff\xff", 6)),
            (std::vector<int32_t>{0, 1, 2, 3, 5, 300, 65535 % 301, 298, 299, 300, -1, INT32_MIN, INT32_MAX}));
  EXPECT_EQ(fuzz::MfnsToRead(1), (std::vector<int32_t>{0, 1, 2, 3, -1, INT32_MIN, INT32_MAX}));
  EXPECT_EQ(fuzz::MfnsToRead(INT32_MAX, std::string("\x07", 1)),
            (std::vector<int32_t>{0, 1, 2, 3, INT32_MAX - 1, INT32_MAX, -1, INT32_MIN, INT32_MAX}));
}

}  // namespace
