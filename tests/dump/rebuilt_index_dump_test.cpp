// zempo-dump over a rebuilt index: --terms --fst writes exactly what --terms writes over the
// stored index where it is current (with --postings too), --query --fst finds what the stored
// index finds, --check-index says whether and where they differ, with its exit status; a base
// without a select table is indexed by every word; wrong combinations and files are refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dump/index_dump.h"
#include "dump_test_util.h"
#include "support/temp_dir.h"

namespace {

std::string Base(const std::string& name) { return TestDataPath("../bases/" + name + "/data/" + name); }
const std::string kEnye = TestDataPath("../bases/biblo/isisuc-enye.tab");

TEST(RebuiltIndexDumpTest, TermsFromTheSelectTableAreTheStoredDictionary) {
  struct Case {
    std::string base;
    std::vector<std::string> extra;  // options of the rebuild
    std::vector<std::string> tail;   // after the database
  };
  const Case cases[] = {
      {"marc", {}, {}},
      {"marc", {"--postings"}, {"BRA"}},
      {"users", {"--postings"}, {}},
      {"biblo", {"--postings", "--uctab=" + kEnye}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base + (c.extra.empty() ? "" : " " + c.extra[0]));
    std::vector<std::string> stored = {"--terms", "-e", "raw"};
    std::vector<std::string> rebuilt = stored;
    for (const std::string& e : c.extra) {
      if (e == "--postings") stored.push_back(e);
      rebuilt.push_back(e);
    }
    rebuilt.push_back("--fst");
    stored.push_back(Base(c.base));
    rebuilt.push_back(Base(c.base));
    stored.insert(stored.end(), c.tail.begin(), c.tail.end());
    rebuilt.insert(rebuilt.end(), c.tail.begin(), c.tail.end());
    const DumpResult a = RunDumpInProcess(stored), b = RunDumpInProcess(rebuilt);
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_GT(a.out.size(), 100u);
    EXPECT_TRUE(a.out == b.out) << "the rebuilt dictionary differs from the stored one";
  }
}

TEST(RebuiltIndexDumpTest, QueriesFindTheSameRecords) {
  for (const std::string query : {"BRASIL * DEMOCRACIA", "TW_$ ^ AU_$", "\"SAO PAULO :\" + 1850", "ebook"}) {
    SCOPED_TRACE(query);
    const DumpResult a = RunDumpInProcess({"-q", query, "-f", "jsonl", Base("marc")});
    const DumpResult b = RunDumpInProcess({"-q", query, "--fst", "-f", "jsonl", Base("marc")});
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
  }
}

TEST(RebuiltIndexDumpTest, CheckIndexSaysWhetherAndWhere) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* summary;  // in the last line
    bool details;         // JSON lines before it
  };
  const Case cases[] = {
      {{"--check-index", Base("marc")}, 0, "the stored index equals the rebuild (10130 terms)", false},
      {{"--check-index", "--uctab=" + kEnye, Base("biblo")}, 0, "equals the rebuild (6901 terms); 1 record changed since the inversion (MFN 1)", false},
      {{"--check-index", Base("biblo")}, kIndexDiffersExit, "96 terms only stored, 96 only rebuilt, 0 with other postings", false},
      {{"--check-index", "-v", Base("biblo")}, kIndexDiffersExit, "96 terms only stored", true},
      {{"--check-index", "--fst=" + Base("marc") + ".fst", "-v", TestDataPath("abcd-linux/marc/marc")}, kIndexDiffersExit,
       "the stored index differs from the rebuild", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 1]);
    const DumpResult result = RunDumpInProcess(c.args);
    EXPECT_EQ(result.code, c.code) << result.err;
    const size_t last = result.out.rfind('\n', result.out.size() - 2);
    const std::string summary = result.out.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(summary.rfind("index check: ", 0), 0u) << summary;
    EXPECT_NE(summary.find(c.summary), std::string::npos) << summary;
    EXPECT_EQ(last != std::string::npos, c.details) << result.out.substr(0, 300);
    if (c.details) {
      EXPECT_EQ(result.out.rfind("{\"difference\":\"", 0), 0u);
    }
  }
}

TEST(RebuiltIndexDumpTest, ABaseWithoutASelectTableIsIndexedByEveryWord) {
  // abcd/users keeps no .fst: each word of each field, under the field's tag, its occurrence and
  // the word's place ("Reyes, Josefa" in field 30; "JOSEFA" alone in 600, 610 and 620).
  const DumpResult result = RunDumpInProcess({"--terms", "--fst", "--postings", TestDataPath("abcd/users/users"), "JOSEFA"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out.rfind("{\"term\":\"JOSEFA\",\"tree\":1,\"postings\":4,\"places\":[[2,30,1,2],[2,600,1,1],", 0), 0u)
      << result.out.substr(0, 200);
}

TEST(RebuiltIndexDumpTest, WrongCombinationsAndFilesAreRefused) {
  TempDir dir;
  const std::string bad_fst = dir.Write("bad.fst", "245 9 v245\n");
  const std::string bad_table = dir.Write("uc.tab", "65 66\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {{"--fst", Base("marc")}, 1, "--fst goes with --terms, --query or --check-index"},
      {{"--check-index", "--terms", Base("marc")}, 1, "--check-index goes apart"},
      {{"--check-index", Base("marc"), "5"}, 1, "too many arguments"},
      {{"--terms", "--fst=" + bad_fst, Base("marc")}, 1, "line 1: the technique 9 is not 0 to 8"},
      {{"--terms", "--fst", "--uctab=" + bad_table, Base("marc")}, 2, "holds 256 numbers, this one 2"},
      {{"--terms", "--fst=" + dir.File("none.fst"), Base("marc")}, 2, "not found"},
      {{"--check-index", TestDataPath("abcd/users/users")}, kNoIndexExit, "has no inverted file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const DumpResult result = RunDumpInProcess(c.args);
    EXPECT_EQ(result.code, c.code) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

}  // namespace
