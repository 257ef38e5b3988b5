// zempo-dump over the inverted file: --terms (and --postings) against the reader's own walk,
// checked as JSON by python3; --query limiting every format and range; the failures' codes.
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dump_test_util.h"
#include "inverted/inverted_test_util.h"
#include "inverted/query.h"

namespace {

const std::string kMarc = TestDataPath("abcd/marc/marc");

// The MFNs of the records a listing or a JSON Lines dump holds, in order.
std::vector<int32_t> DumpedMfns(const std::string& out) {
  std::vector<int32_t> mfns;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    for (const std::string head : {"--- MFN ", "{\"mfn\":"}) {
      if (line.rfind(head, 0) == 0) mfns.push_back(std::stoi(line.substr(head.size())));
    }
    start = end + 1;
  }
  return mfns;
}

std::vector<int32_t> QueryOf(const std::string& text) {
  InvertedBox inv;
  EXPECT_EQ(OpenInvertedFile(kMarc, 298, *inv), InvertedOpening::kOpened);
  std::vector<int32_t> mfns;
  std::string error;
  EXPECT_TRUE(RunQuery(*inv, text, &mfns, &error)) << error;
  return mfns;
}

TEST(IndexDumpTest, TermsAreTheDictionaryAsValidJsonLines) {
  InvertedBox inv;
  ASSERT_EQ(OpenInvertedFile(kMarc, 298, *inv), InvertedOpening::kOpened);
  for (const std::string prefix : {"", "SAO", "sao p", "DECLARACAO", "ZZZZ"}) {
    SCOPED_TRACE(prefix);
    std::vector<std::string> args = {"--terms", kMarc};
    if (!prefix.empty()) args.push_back(prefix);
    const DumpResult result = RunDumpInProcess(args);
    ASSERT_EQ(result.code, 0) << result.err;
    std::string expected;
    for (const DictionaryTerm& term : WholeDictionary(*inv, prefix)) {
      int32_t count = 0;
      ASSERT_TRUE(ReadPostingsCount(*inv, term.Place, &count));
      expected += "{\"term\":\"" + KeyText(term) + "\",\"tree\":" + std::to_string(term.Tree) +
                  ",\"postings\":" + std::to_string(count) + "}\n";
    }
    // The sample's keys hold no quote, backslash or byte from 80h up: the text is the key.
    EXPECT_EQ(result.out, expected);
  }
}

TEST(IndexDumpTest, PostingsListEveryPlaceAndParseAsJson) {
  TempDir dir;
  const DumpResult result = RunDumpInProcess({"--terms", "--postings", kMarc});
  ASSERT_EQ(result.code, 0) << result.err;
  const std::string file = dir.Write("terms.jsonl", result.out);
  // Each line parses; the places number as many as the count says, ascending.
  const ShellResult check = RunShell(
      "python3 -c 'import json,sys\n"
      "n=0\n"
      "for line in open(sys.argv[1]):\n"
      "  o=json.loads(line); p=o[\"places\"]\n"
      "  assert len(p)==o[\"postings\"], o[\"term\"]\n"
      "  assert p==sorted(p), o[\"term\"]\n"
      "  assert all(len(x)==4 and 1<=x[0]<=298 for x in p), o[\"term\"]\n"
      "  n+=1\n"
      "print(n)' " + ShellQuote(file));
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "10130\n");
  EXPECT_NE(result.out.find("{\"term\":\"SAO PAULO\",\"tree\":1,\"postings\":4,\"places\":[[2,260,1,1],[3,260,1,1],"
                            "[5,260,1,1],[9,260,1,1]]}\n"),
            std::string::npos);
}

TEST(IndexDumpTest, QueryLimitsEveryFormatAndRangeToItsRecords) {
  const std::vector<int32_t> brasil_sao_paulo = QueryOf("BRASIL * SAO PAULO$");
  ASSERT_GT(brasil_sao_paulo.size(), 10u);
  struct Case {
    std::vector<std::string> args;
    int32_t from, to;
  };
  const Case cases[] = {
      {{"--query", "BRASIL * SAO PAULO$", kMarc}, 1, 298},
      {{"-q", "brasil*sao paulo$", "-f", "jsonl", kMarc}, 1, 298},
      {{"--query=BRASIL * SAO PAULO$", kMarc, "30", "150"}, 30, 150},
      {{"-q", "BRASIL * SAO PAULO$", "-j", "4", kMarc, "-5", "40"}, 1, 40},
      {{"-q", "BRASIL * SAO PAULO$", "-a", kMarc}, 1, 298},
      // Named by its master file: the index is still the one beside it.
      {{"-q", "BRASIL * SAO PAULO$", kMarc + ".MST"}, 1, 298},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const DumpResult result = RunDumpInProcess(c.args);
    ASSERT_EQ(result.code, 0) << result.err;
    std::vector<int32_t> expected;
    for (const int32_t mfn : brasil_sao_paulo) {
      if (mfn >= c.from && mfn <= c.to) expected.push_back(mfn);
    }
    EXPECT_EQ(DumpedMfns(result.out), expected);
  }
  // A query that finds nothing writes nothing and succeeds.
  const DumpResult none = RunDumpInProcess({"-q", "NO SUCH TERM", kMarc});
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.out, "");
}

TEST(IndexDumpTest, TheWholeDictionaryStartsAtItsFirstKeyWhateverItsFirstByte) {
  IndexCopy copy("abcd/marc/marc");
  copy.Bytes(".l01")[12] = '\x01';  // "(BRASILIANA ;", the first term, made "\x01BRASILIANA ;"
  copy.WriteAll();
  const DumpResult result = RunDumpInProcess({"--terms", copy.Stem()});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1),
            "{\"term\":\"\\u0001BRASILIANA ;\",\"tree\":1,\"postings\":1}\n");
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 10130);
}

TEST(IndexDumpTest, TypedTextIsTakenIntoTheDatabasesCodePage) {
  const std::string biblo = TestDataPath("abcd/biblo/biblo");
  // The catalogue's keys are Latin-1: AÑOS is 41 D1 4F 53.
  const DumpResult terms = RunDumpInProcess({"--terms", "-e", "latin1", biblo, "A\xC3\x91"});
  ASSERT_EQ(terms.code, 0) << terms.err;
  EXPECT_EQ(terms.out.substr(0, terms.out.find('\n') + 1), "{\"term\":\"A\xC3\x91OS\",\"tree\":1,\"postings\":5}\n");
  const DumpResult found = RunDumpInProcess({"-q", "a\xC3\x91os", "-e", "latin1", "-f", "jsonl", biblo});
  ASSERT_EQ(found.code, 0) << found.err;
  InvertedBox inv;
  ASSERT_EQ(OpenInvertedFile(biblo, 224, *inv), InvertedOpening::kOpened);
  std::vector<int32_t> mfns;
  std::string error;
  ASSERT_TRUE(RunQuery(*inv, "A\xD1OS", &mfns, &error)) << error;
  ASSERT_FALSE(mfns.empty());
  EXPECT_EQ(DumpedMfns(found.out), mfns);
  // In code page 437, the default, Ñ is A5h: no such key in this catalogue.
  EXPECT_EQ(RunDumpInProcess({"-q", "A\xC3\x91OS", biblo}).out, "");
}

TEST(IndexDumpTest, FailuresAreCodesWithAReason) {
  IndexCopy damaged("abcd/marc/marc");
  damaged.PutInt32(".cnt", 12, 9999);  // tree 1's root out of its file
  IndexCopy no_postings("abcd/marc/marc");
  no_postings.Cut(".ifp", 0);
  IndexCopy disordered("abcd/marc/marc");
  disordered.PutInt32(".ifp", (66 - 1) * 512 + 4 + 74 * 4, 0x00ff0000);  // BRASIL's second posting past its third
  IndexCopy lying("abcd/marc/marc");
  lying.PutInt32(".ifp", 4 + 4 * 4, 8000000);  // the first list's total: it holds 1
  ASSERT_EQ(truncate((lying.Stem() + ".ifp").c_str(), off_t{64} << 20), 0);
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {{"-q", "BRASIL * (SAO", kMarc}, 1, "zempo-dump: --query: a closing parenthesis is missing at column 14\n"},
      {{"-q", "", kMarc}, 1, "zempo-dump: --query: a term is missing at column 1\n"},
      {{"--postings", kMarc}, 1, "zempo-dump: --postings goes with --terms\n"},
      {{"--terms", "-q", "X", kMarc}, 1, "zempo-dump: --terms and --query go apart\n"},
      {{"--terms", kMarc, "A", "B"}, 1, "zempo-dump: too many arguments\n"},
      {{"-q", "X", TestDataPath("abcd/users/users")}, 2, "has no inverted file (no .CNT beside the .MST)\n"},
      {{"--terms", TestDataPath("abcd/users/users")}, 2, "has no inverted file"},
      {{"-q", "BRASIL", damaged.Stem()}, 100,
       "zempo-dump: the inverted file is damaged: .N01: record 9999 is out of the file (83 records)\n"},
      {{"--terms", damaged.Stem()}, 100, "zempo-dump: the inverted file is damaged: .N01: record 9999"},
      // A list that cannot be read ends the dictionary as a damaged tree does.
      {{"--terms", no_postings.Stem()}, 100,
       "zempo-dump: the inverted file is damaged: .IFP: block 626 is out of the file (0 blocks)\n"},
      {{"--terms", "--postings", no_postings.Stem()}, 100, "the inverted file is damaged: .IFP: block 626 is out"},
      {{"--terms", "--postings", disordered.Stem()}, 100,
       "the inverted file is damaged: .IFP: block 66: the postings of a list are out of order\n"},
      {{"--terms", lying.Stem()}, 100, "the inverted file is damaged: .IFP: a list counts 8000000 postings, its "
                                       "segments hold 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const DumpResult result = RunDumpInProcess(c.args);
    EXPECT_EQ(result.code, c.code);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // What was written is whole lines of terms, none with a count its list does not hold.
    EXPECT_TRUE(result.out.empty() || result.out.back() == '\n');
    EXPECT_EQ(result.out.find("8000000"), std::string::npos);
  }
  // The damaged index does not stop the records: without --query they all come out.
  const DumpResult whole = RunDumpInProcess({damaged.Stem()});
  EXPECT_EQ(whole.code, 0) << whole.err;
  EXPECT_EQ(DumpedMfns(whole.out).size(), 298u);
}

}  // namespace
