// --subfields and --tags: on abcd/marc, whose fields hold "^a" marks and MARC tags, checked
// against the plain export (by Python's JSON parser), and the edges of both on a fixture.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "dump_test_util.h"
#include "support/isis_writer.h"

namespace {

const std::string kChecker = std::string(ZEMPORAL_SOURCE_DIR) + "/tests/dump/check_subfields.py";

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(Subfields, EveryFieldOfMarcSplitsAndJoinsBackToItsText) {
  TempDir dir;
  const std::string marc = TestDataPath("abcd/marc/marc");
  for (const char* encoding : {"cp437", "utf8", "raw"}) {
    const DumpResult plain = RunDumpInProcess({"-f", "jsonl", "-e", encoding, marc});
    const DumpResult split = RunDumpInProcess({"-fjsonl", "--subfields", "-e", encoding, marc});
    ASSERT_EQ(split.code, 0) << split.err;
    WriteText(dir.File("plain.jsonl"), plain.out);
    WriteText(dir.File("split.jsonl"), split.out);
    const ShellResult check = RunShell("python3 " + ShellQuote(kChecker) + " " + ShellQuote(dir.File("plain.jsonl")) +
                                       " " + ShellQuote(dir.File("split.jsonl")) + " 2>&1");
    ASSERT_EQ(check.out.rfind("ok ", 0), 0u) << encoding << ": " << check.out;
    // abcd/marc is a MARC catalogue: thousands of subfields.
    EXPECT_GT(std::stoi(check.out.substr(check.out.rfind(' ') + 1)), 5000) << check.out;
  }
  // The default stays as it was.
  EXPECT_EQ(RunDumpInProcess({"-f", "jsonl", marc, "1", "1"}).out.find(",[[\""), std::string::npos);
}

TEST(Subfields, TheEdgesOfAMark) {
  TempDir dir;
  IsisFixture fx;
  struct Case {
    std::string text;
    std::string json;
  } cases[] = {
      {"", R"([1,"",[]])"},
      {"plain", R"([1,"plain",[]])"},
      {"^", R"([1,"^",[]])"},                                  // no code: text
      {"a^", R"([1,"a^",[]])"},
      {"^a", R"([1,"",[["a",""]]])"},
      {"^aTitle^bSub", R"([1,"",[["a","Title"],["b","Sub"]]])"},
      {"10^aX", R"([1,"10",[["a","X"]]])"},                    // the leading text (MARC indicators)
      {"^^a", R"([1,"^",[["a",""]]])"},
      {"^A1^9z", R"([1,"",[["A","1"],["9","z"]]])"},           // codes as written, digits too
      {"x^ ^-^\x82y", "[1,\"x^ ^-^\xc3\xa9y\",[]]"},           // no letter or digit: text
      {"^a\"q\"\\^b\n", R"([1,"",[["a","\"q\"\\"],["b","\n"]]])"},
      {"x\\a^b\\", R"([1,"x\\a",[["b","\\"]]])"},               // "\\" before a letter: no mark
      // Marks and rows side by side in one 32-byte block, and marks at its end: a code in the
      // block, a code that begins the next one, and a mark in a later block.
      {"^a\x82^b\"^c\x82^d", "[1,\"\",[[\"a\",\"\xc3\xa9\"],[\"b\",\"\\\"\"],[\"c\",\"\xc3\xa9\"],[\"d\",\"\"]]]"},
      {std::string(30, 'x') + "^ab^cd", "[1,\"" + std::string(30, 'x') + "\",[[\"a\",\"b\"],[\"c\",\"d\"]]]"},
      {std::string(31, 'x') + "^ab\x82", "[1,\"" + std::string(31, 'x') + "\",[[\"a\",\"b\xc3\xa9\"]]]"},
      {"^a" + std::string(61, 'y') + "^bz", "[1,\"\",[[\"a\",\"" + std::string(61, 'y') + "\"],[\"b\",\"z\"]]]"},
      // A code that ends the field as the next block's first byte, and a mark at the end of a
      // field of two whole blocks.
      {std::string(31, 'x') + "^a", "[1,\"" + std::string(31, 'x') + "\",[[\"a\",\"\"]]]"},
      {std::string(62, 'x') + "^a", "[1,\"" + std::string(62, 'x') + "\",[[\"a\",\"\"]]]"},
  };
  int32_t mfn = 0;
  for (const Case& c : cases) AddRecord(fx, {.mfn = ++mfn, .fields = {{1, c.text}}});
  const std::string db = WriteFixture(fx, dir.path(), "MARKS");
  const DumpResult split = RunDumpInProcess({"-f", "jsonl", "--subfields", db});
  ASSERT_EQ(split.code, 0) << split.err;
  size_t at = 0;
  for (const Case& c : cases) {
    const size_t start = split.out.find("\"fields\":[", at);
    ASSERT_NE(start, std::string::npos);
    const size_t end = split.out.find("]}\n", start);
    EXPECT_EQ(split.out.substr(start + 10, end - start - 10), c.json) << c.text;
    at = end;
  }
  // A form of jsonl only.
  for (const char* format : {"listing", "iso2709"}) {
    const DumpResult wrong = RunDumpInProcess({"--subfields", "-f", format, db});
    EXPECT_EQ(wrong.code, 1);
    EXPECT_EQ(wrong.err.substr(0, wrong.err.find('\n')), "zempo-dump: --subfields is a form of jsonl only");
  }
}

// A field's opening holds its tag whatever its digits: none of the table's rows is off by one,
// and the tags outside them (a damaged directory's) are written all the same; a record without
// fields has its empty list.
TEST(Subfields, EveryTagOpensItsField) {
  TempDir dir;
  IsisFixture fx;
  const int16_t tags[] = {0, 9, 10, 99, 100, 999, 1000, 3008, 9999, 10000, 32767, -1, -32768};
  std::vector<FieldSpec> fields;
  std::string expected;
  for (const int16_t tag : tags) {
    fields.push_back({.tag = tag, .text = "t^ax"});
    expected += (expected.empty() ? "" : ",") + ("[" + std::to_string(tag) + ",\"t^ax\"]");
  }
  AddRecord(fx, {.mfn = 1, .fields = fields});
  AddRecord(fx, {.mfn = 2});  // no fields: the list opens all the same
  const std::string db = WriteFixture(fx, dir.path(), "TAGS");
  const DumpResult plain = RunDumpInProcess({"-f", "jsonl", db});
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_NE(plain.out.find("\"fields\":[" + expected + "]}\n"), std::string::npos) << plain.out;
  const DumpResult split = RunDumpInProcess({"-f", "jsonl", "--subfields", db});
  ASSERT_EQ(split.code, 0) << split.err;
  for (const DumpResult* run : {&plain, &split}) {
    EXPECT_NE(run->out.find("{\"mfn\":2,\"status\":\"active\",\"leader_mfn\":2,\"fields\":[]}\n"), std::string::npos)
        << run->out;
  }
  size_t at = 0;
  for (const int16_t tag : tags) {
    at = split.out.find("[" + std::to_string(tag) + ",\"t\",[[\"a\",\"x\"]]]", at);
    EXPECT_NE(at, std::string::npos) << tag;
  }
}

// The tags of each record's fields in one format's output.
std::vector<std::set<int>> TagsOfJsonl(const std::string& out) {
  std::vector<std::set<int>> records;
  size_t at = 0;
  while ((at = out.find("\"fields\":[", at)) != std::string::npos) {
    std::set<int> tags;
    const size_t end = out.find("]}\n", at);
    for (size_t p = out.find("[", at + 10); p != std::string::npos && p < end; p = out.find("],[", p)) {
      p += out[p] == '[' ? 1 : 3;
      tags.insert(std::stoi(out.substr(p)));
    }
    records.push_back(tags);
    at = end;
  }
  return records;
}

TEST(Tags, OnlyTheFieldsAskedForInEveryFormat) {
  const std::string marc = TestDataPath("abcd/marc/marc");
  const std::string list = "245,260,700-799";
  auto wanted = [](int tag) { return tag == 245 || tag == 260 || (tag >= 700 && tag <= 799); };
  // jsonl: each record's fields are those of the whole export that the list names, in order.
  const DumpResult all = RunDumpInProcess({"-f", "jsonl", marc});
  const DumpResult some = RunDumpInProcess({"-f", "jsonl", "--tags", list, marc});
  ASSERT_EQ(some.code, 0) << some.err;
  const std::vector<std::set<int>> all_tags = TagsOfJsonl(all.out);
  const std::vector<std::set<int>> some_tags = TagsOfJsonl(some.out);
  ASSERT_EQ(all_tags.size(), some_tags.size());
  size_t kept = 0, seen_7xx = 0;
  for (size_t r = 0; r < all_tags.size(); ++r) {
    std::set<int> expected;
    for (int tag : all_tags[r]) {
      if (wanted(tag)) expected.insert(tag);
    }
    EXPECT_EQ(some_tags[r], expected) << "record " << r + 1;
    kept += expected.size();
    for (int tag : expected) seen_7xx += tag >= 700 ? 1 : 0;
  }
  EXPECT_GT(kept, 500u);
  EXPECT_GT(seen_7xx, 50u);
  // The JSON text of a kept field is the same as in the whole export.
  const std::string title = all.out.substr(all.out.find("[245,"), 40);
  EXPECT_NE(some.out.find(title), std::string::npos);
  // The listing and ISO 2709 keep the same fields.
  const DumpResult listing = RunDumpInProcess({"-t", list, marc});
  ASSERT_EQ(listing.code, 0);
  size_t groups = 0;
  for (size_t at = listing.out.find("\n  "); at != std::string::npos; at = listing.out.find("\n  ", at + 1)) {
    if (listing.out[at + 3] == ' ') continue;  // a later piece of a long text
    const int tag = std::stoi(listing.out.substr(at + 3));
    EXPECT_TRUE(wanted(tag)) << tag;
    ++groups;
  }
  EXPECT_GT(groups, 500u);
  const DumpResult iso = RunDumpInProcess({"-f", "iso2709", "--tags=245,260,700-799", marc});
  ASSERT_EQ(iso.code, 0);
  EXPECT_EQ(iso.err, "");  // the tags above 999 that marc holds are not asked for
}

TEST(Tags, ListsAndTheirEdges) {
  TempDir dir;
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{0, "a"}, {699, "b"}, {700, "c"}, {799, "d"}, {800, "e"}, {32767, "f"}, {245, "g"}}});
  const std::string db = WriteFixture(fx, dir.path(), "EDGES");
  struct Case {
    std::string list;
    std::string fields;
  } cases[] = {
      {"700-799", R"([[700,"c"],[799,"d"]])"},
      {"0,32767", R"([[0,"a"],[32767,"f"]])"},
      {"245,245,240-250", R"([[245,"g"]])"},
      {"1-2", "[]"},
      {"0-32767", R"([[0,"a"],[699,"b"],[700,"c"],[799,"d"],[800,"e"],[32767,"f"],[245,"g"]])"},
  };
  for (const Case& c : cases) {
    const DumpResult run = RunDumpInProcess({"-fjsonl", "-t" + c.list, db});
    EXPECT_EQ(run.code, 0) << c.list << run.err;
    EXPECT_NE(run.out.find("\"fields\":" + c.fields + "}"), std::string::npos) << c.list << ": " << run.out;
  }
  for (const char* list : {"", ",", "245,", "x", "-5", "700-", "799-700", "32768", "1 2", "0x10", "245;260"}) {
    const DumpResult run = RunDumpInProcess({"--tags", list, db});
    EXPECT_EQ(run.code, 1) << list;
    EXPECT_EQ(run.err.rfind("zempo-dump: --tags: '", 0), 0u) << list << ": " << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
