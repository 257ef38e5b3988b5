// ISO 2709 as an independent reader (Debian's yaz-marcdump, through check_iso2709.py) reads it
// back, field for field against the JSON Lines of the same run: every real database, the
// limits of the format, the 80-column line form, and as many threads as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dump_test_util.h"
#include "support/isis_writer.h"

namespace {

const std::string kChecker = std::string(ZEMPORAL_SOURCE_DIR) + "/tests/dump/check_iso2709.py";

bool HaveYaz() { return RunShell("command -v yaz-marcdump >/dev/null 2>&1").status == 0; }

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs the checker over an export and the JSON Lines of the same arguments; its answer.
std::string ReadBack(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> iso_args{"-f", "iso2709"};
  std::vector<std::string> json_args{"-f", "jsonl"};
  iso_args.insert(iso_args.end(), args.begin(), args.end());
  json_args.insert(json_args.end(), args.begin(), args.end());
  const DumpResult iso = RunDumpInProcess(iso_args);
  const DumpResult json = RunDumpInProcess(json_args);
  if (iso.code != 0 || json.code != 0) return "exit " + std::to_string(iso.code) + " / " + std::to_string(json.code);
  WriteText(dir.File("out.iso"), iso.out);
  WriteText(dir.File("out.jsonl"), json.out);
  const ShellResult check = RunShell("python3 " + ShellQuote(kChecker) + " compare " + ShellQuote(dir.File("out.iso")) +
                                     " " + ShellQuote(dir.File("out.jsonl")) + " 2>&1");
  return check.out;
}

TEST(Iso2709, EveryRealDatabaseReadsBackFieldForField) {
  if (!HaveYaz()) GTEST_SKIP() << "yaz-marcdump is missing (scripts/install-deps.sh installs it)";
  TempDir dir;
  int compared = 0;
  for (const std::string& base : RealDatabases()) {
    for (const char* encoding : {"cp437", "utf8"}) {
      const std::string answer = ReadBack(dir, {"-e", encoding, base});
      EXPECT_EQ(answer.rfind("ok ", 0), 0u) << ShortName(base) << " " << encoding << ": " << answer;
      ++compared;
    }
  }
  EXPECT_GT(compared, 10);
}

TEST(Iso2709, TheLimitsOfTheFormatLeaveOutWhatItCannotHoldAndSayIt) {
  if (!HaveYaz()) GTEST_SKIP() << "yaz-marcdump is missing (scripts/install-deps.sh installs it)";
  TempDir dir;
  IsisFixture fx;
  // 1: tags at both ends of three digits and beyond; 2: fields of 9998 and 9999 bytes (the
  // terminator makes 9999 and 10000), the longer one of accented letters that UTF-8 makes
  // twice as long; 3: the separators of the format inside a text; 4 and 5: records of 99999
  // and 100000 bytes; 6: logically deleted.
  AddRecord(fx, {.mfn = 1, .fields = {{0, "zero"}, {999, "top"}, {1000, "over"}, {-5, "negative"}, {32767, "far"}, {1000, "again"}}});
  AddRecord(fx, {.mfn = 2, .fields = {{10, std::string(9998, 'a')}, {20, std::string(9999, 'b')},
                                      {30, std::string(5000, '\x82')}, {40, "after"}}});
  AddRecord(fx, {.mfn = 3, .fields = {{10, "a\x1e" "b"}, {20, "c\x1d"}, {30, "\x1f" "d"}, {40, "kept \x1b[2J"}}});
  // 26 + 13 × 10 + 9 × 9998 + 9861 = 99999 bytes; one byte more in the next.
  std::vector<FieldSpec> fields(9, FieldSpec{.tag = 100, .text = std::string(9998, 'x')});
  fields.push_back({.tag = 101, .text = std::string(9861, 'y')});
  AddRecord(fx, {.mfn = 4, .fields = fields, .record_length = 30000});
  fields.back().text += 'y';
  AddRecord(fx, {.mfn = 5, .fields = fields, .record_length = 30000});
  AddRecord(fx, {.mfn = 6, .fields = {{10, "gone"}}, .leader_status = 1});
  const std::string db = WriteFixture(fx, dir.path(), "LIMITS");

  // One line a cause and tag; the records' own lines only with --verbose, before them.
  const std::string summary =
      "zempo-dump: iso2709: tag -5: 1 field left out, in 1 record (a tag above 999 or below 0)\n"
      "zempo-dump: iso2709: tag 1000: 2 fields left out, in 1 record (a tag above 999 or below 0)\n"
      "zempo-dump: iso2709: tag 32767: 1 field left out, in 1 record (a tag above 999 or below 0)\n"
      "zempo-dump: iso2709: tag 20: 1 field left out, in 1 record (more than 9999 bytes)\n"
      "zempo-dump: iso2709: tag 30: 1 field left out, in 1 record (more than 9999 bytes)\n"
      "zempo-dump: iso2709: tag 10: 1 field left out, in 1 record (holding a byte 1Dh, 1Eh or 1Fh)\n"
      "zempo-dump: iso2709: tag 20: 1 field left out, in 1 record (holding a byte 1Dh, 1Eh or 1Fh)\n"
      "zempo-dump: iso2709: tag 30: 1 field left out, in 1 record (holding a byte 1Dh, 1Eh or 1Fh)\n"
      "zempo-dump: iso2709: 1 record left out (more than the 99999 bytes of ISO 2709)\n";
  const DumpResult iso = RunDumpInProcess({"-f", "iso2709", db});
  EXPECT_EQ(iso.code, 0);
  EXPECT_EQ(iso.err, summary);
  const DumpResult verbose = RunDumpInProcess({"-f", "iso2709", "--verbose", db});
  EXPECT_EQ(verbose.out, iso.out);
  EXPECT_EQ(verbose.err,
            "zempo-dump: MFN 1: left out fields with a tag above 999: 1000, -5, 32767, 1000\n"
            "zempo-dump: MFN 2: left out fields of more than 9999 bytes: 20 (10000), 30 (10001)\n"
            "zempo-dump: MFN 3: left out fields holding a byte 1Dh, 1Eh or 1Fh: 10, 20, 30\n"
            "zempo-dump: MFN 5: left out, its 100000 bytes are more than the 99999 of ISO 2709\n" +
                summary);
  // What is written is sound, and holds all the rest.
  const std::string answer = ReadBack(dir, {db});
  EXPECT_EQ(answer, "ok 5 16\n");
  EXPECT_NE(iso.out.find("99999n"), std::string::npos);
  EXPECT_NE(iso.out.find("d   a00"), std::string::npos);  // MFN 6, logically deleted
  EXPECT_NE(iso.out.find("000\x1e"), std::string::npos);
  // Left out only where ISO 2709 is asked for: the JSON Lines keep everything.
  const DumpResult json = RunDumpInProcess({"-f", "jsonl", db, "1", "1"});
  EXPECT_EQ(json.err, "");
  EXPECT_NE(json.out.find("[32767,\"far\"]"), std::string::npos);
}

// A record that leaves out more fields than are kept in place names and counts every one, in
// the record's order, whatever the cause.
TEST(Iso2709, ManyFieldsLeftOutAreAllSaid) {
  TempDir dir;
  IsisFixture fx;
  std::vector<FieldSpec> fields;
  std::string tags, marks;
  for (int k = 0; k < 40; ++k) {
    const auto tag = static_cast<int16_t>(k % 3 == 0 ? 10 + k : 2000 + k);
    fields.push_back({.tag = tag, .text = k % 3 == 0 ? "a\x1e" : "x"});
    std::string& list = k % 3 == 0 ? marks : tags;
    list += (list.empty() ? "" : ", ") + std::to_string(tag);
  }
  fields.push_back({.tag = 5, .text = "kept"});
  AddRecord(fx, {.mfn = 1, .fields = fields});
  const std::string db = WriteFixture(fx, dir.path(), "MANY");
  const DumpResult iso = RunDumpInProcess({"-f", "iso2709", "-v", db});
  EXPECT_EQ(iso.code, 0);
  EXPECT_EQ(iso.err.substr(0, iso.err.find('\n') + 1), "zempo-dump: MFN 1: left out fields with a tag above 999: " +
                                                          tags + "; fields holding a byte 1Dh, 1Eh or 1Fh: " + marks +
                                                          "\n");
  // One summary line a tag: 40 in all, besides the record's own line.
  EXPECT_EQ(std::count(iso.err.begin(), iso.err.end(), '\n'), 41);
  EXPECT_NE(iso.out.find("kept\x1e"), std::string::npos);
}

// The separators are found wherever they stand in a field, in every encoding, and only in the
// field: 60's clean text is followed by 70's 1Dh, which a look sixteen bytes at a time also
// sees and must not count.
TEST(Iso2709, SeparatorsAreFoundWhereverTheyStandInEveryEncoding) {
  TempDir dir;
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{10, "\x1e"},
                                      {20, std::string(15, 'a') + "\x1f"},
                                      {30, std::string(16, '\x82') + "\x1d"},
                                      {40, std::string(40, 'b') + "\x1e" "b"},
                                      {50, std::string(33, '\x82')},
                                      {60, "clean"},
                                      {70, "\x1d" "after"},
                                      {80, "\x82\x1c\x1b\x20"},
                                      // 1Fh 20 bytes past the end of a short field: within
                                      // the same block of 32 that the short one is looked at in.
                                      {90, "short"},
                                      {91, std::string(20, 'c') + "\x1f"}}});
  const std::string db = WriteFixture(fx, dir.path(), "MARKS");
  for (const char* encoding : {"cp437", "cp1252", "latin1", "utf8", "raw"}) {
    const DumpResult iso = RunDumpInProcess({"-f", "iso2709", "-v", "-e", encoding, db});
    EXPECT_EQ(iso.code, 0) << encoding;
    EXPECT_EQ(iso.err.substr(0, iso.err.find('\n') + 1),
              "zempo-dump: MFN 1: left out fields holding a byte 1Dh, 1Eh or 1Fh: 10, 20, 30, 40, 70, 91\n")
        << encoding;
    // The fields kept: 50, 60, 80 and 90 in the directory.
    EXPECT_NE(iso.out.find("050"), std::string::npos) << encoding;
    EXPECT_NE(iso.out.find("clean\x1e"), std::string::npos) << encoding;
    EXPECT_NE(iso.out.find("short\x1e"), std::string::npos) << encoding;
  }
}

TEST(Iso2709, TheLineFormIsTheSameRecordsInLinesOf80) {
  if (!HaveYaz()) GTEST_SKIP() << "yaz-marcdump is missing (scripts/install-deps.sh installs it)";
  TempDir dir;
  IsisFixture fx;
  // Records of 80, 160 and 81 bytes: 26 + 13 + n bytes.
  AddRecord(fx, {.mfn = 1, .fields = {{10, std::string(41, 'a')}}});
  AddRecord(fx, {.mfn = 2, .fields = {{10, std::string(121, 'b')}}});
  AddRecord(fx, {.mfn = 3, .fields = {{10, std::string(42, 'c')}}});
  const std::string fixture = WriteFixture(fx, dir.path(), "LINES");
  const std::string marc = TestDataPath("abcd/marc/marc");
  for (const std::string& db : {fixture, marc}) {
    const DumpResult plain = RunDumpInProcess({"-f", "iso2709", db});
    const DumpResult lines = RunDumpInProcess({"--iso-lines", db});
    ASSERT_EQ(lines.code, 0);
    EXPECT_EQ(lines.err, plain.err);
    EXPECT_EQ(RunDumpInProcess({"-f", "iso2709", "--iso-l", db}).out, lines.out);
    WriteText(dir.File("plain.iso"), plain.out);
    WriteText(dir.File("lines.iso"), lines.out);
    const ShellResult check = RunShell("python3 " + ShellQuote(kChecker) + " lines " + ShellQuote(dir.File("lines.iso")) +
                                       " " + ShellQuote(dir.File("plain.iso")) + " 2>&1");
    EXPECT_EQ(check.out, "ok\n") << db;
  }
  const DumpResult three = RunDumpInProcess({"--iso-lines", fixture});
  EXPECT_EQ(three.out.substr(0, 82), "00080n   a0000037   4500010004200000\x1e" + std::string(41, 'a') + "\x1e\x1d\r\n");
  EXPECT_EQ(three.out.size(), 80u + 2 + 160 + 4 + 81 + 4);
  // Only a form of ISO 2709.
  const DumpResult wrong = RunDumpInProcess({"--iso-lines", "-f", "jsonl", fixture});
  EXPECT_EQ(wrong.code, 1);
  EXPECT_EQ(wrong.err.substr(0, wrong.err.find('\n')), "zempo-dump: --iso-lines is a form of iso2709 only");
}

// A record with no fields, or none the format can hold, is a leader, an empty directory and its
// two ends; first in a thread, it meets buffers that were never grown.
TEST(Iso2709, ARecordWithNothingToHoldIsALeaderAndTwoEnds) {
  TempDir dir;
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {}});
  AddRecord(fx, {.mfn = 2, .fields = {{1000, "over"}}});
  AddRecord(fx, {.mfn = 3, .fields = {{10, ""}}});
  const std::string db = WriteFixture(fx, dir.path(), "EMPTY");
  const std::string empty = std::string("00026n   a0000025   4500") + "\x1e\x1d";
  for (const char* encoding : {"raw", "cp437", "utf8"}) {
    const DumpResult iso = RunDumpInProcess({"-f", "iso2709", "-j1", "-e", encoding, db});
    EXPECT_EQ(iso.code, 0) << encoding;
    const char mode = std::string(encoding) == "raw" ? ' ' : 'a';
    std::string expected = empty + empty;
    expected[9] = mode;
    expected[35] = mode;
    expected += std::string("00039n   ") + mode + "0000037   4500010000100000\x1e\x1e\x1d";
    EXPECT_EQ(iso.out, expected) << encoding;
  }
}

TEST(Iso2709, ThreadsWriteWhatOneThreadWrites) {
  TempDir dir;
  IsisFixture fx;
  for (int32_t mfn = 1; mfn <= 6000; ++mfn) {
    std::vector<FieldSpec> fields{{10, "Registro " + std::to_string(mfn)}};
    if (mfn % 700 == 0) fields.push_back({1101, "administrative"});
    if (mfn % 1900 == 0 || mfn == 4200) fields.push_back({20, std::string(12000, 'z')});
    AddRecord(fx, {.mfn = mfn, .fields = fields, .leader_status = static_cast<int16_t>(mfn % 9 == 0)});
  }
  const std::string db = WriteFixture(fx, dir.path(), "MANY");
  // The counts and the records' lines, in MFN order, are the same however many threads wrote.
  const DumpResult one = RunDumpInProcess({"-f", "iso2709", "-v", "-j1", db});
  const DumpResult four = RunDumpInProcess({"-f", "iso2709", "-v", "-j4", db});
  EXPECT_EQ(one.code, 0);
  EXPECT_EQ(four.out, one.out);
  EXPECT_EQ(four.err, one.err);
  EXPECT_EQ(RunDumpInProcess({"-f", "iso2709", "-j4", db}).err,
            "zempo-dump: iso2709: tag 1101: 8 fields left out, in 8 records (a tag above 999 or below 0)\n"
            "zempo-dump: iso2709: tag 20: 4 fields left out, in 4 records (more than 9999 bytes)\n");
  EXPECT_NE(one.err.find("MFN 1900: left out fields of more than 9999 bytes: 20 (12001)\n"),
            std::string::npos) << one.err;
  EXPECT_NE(one.err.find("MFN 4200: left out fields with a tag above 999: 1101; fields of more than 9999 bytes: 20 (12001)\n"),
            std::string::npos) << one.err;
  // Each record's line once, in MFN order.
  std::istringstream lines(one.err);
  std::string line;
  int64_t last = 0;
  int said = 0;
  while (std::getline(lines, line) && line.rfind("zempo-dump: MFN ", 0) == 0) {
    const int64_t mfn = std::stoll(line.substr(16));
    EXPECT_GT(mfn, last) << line;
    last = mfn;
    ++said;
  }
  EXPECT_EQ(said, 11);  // 1101 in 8 records, 20 in 4, both in 4200
}

}  // namespace
