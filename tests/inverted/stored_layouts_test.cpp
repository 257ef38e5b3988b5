// Inverted files of the kinds real bases keep beyond the two common layouts: one tree without
// any term (level count -1, empty files) beside a tree of real terms, and the FFI layout's
// 256-byte keys of tree 2. Each is read whole; what is inconsistent stays damage and says where.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inverted/query.h"
#include "inverted_test_util.h"
#include "support/inverted_writer.h"

namespace {

std::vector<std::string> Keys(const std::vector<DictionaryTerm>& terms) {
  std::vector<std::string> keys;
  for (const DictionaryTerm& term : terms) keys.push_back(KeyText(term));
  return keys;
}

const std::string kLongTitle = "DECLARACAO UNIVERSAL DOS DIREITOS HUMANOS";  // 41: tree 2
const std::string kLongerThan60 =
    "TW_HISTORIA DA LITERATURA PORTUGUESA DESDE AS ORIGENS ATE AO FIM DO SECULO XIX";  // 78

struct LayoutCase {
  const char* name;
  int key_length[2];
  std::vector<InvertedTermSpec> terms;
  std::vector<std::string> walk;  // the whole dictionary in order
  int empty_tree;                 // 0, 1 or 2
};

std::vector<LayoutCase> LayoutCases() {
  return {
      {"only long terms: tree 1 empty", {16, 60},
       {{kLongTitle, {{3, 245, 1, 1}}}, {"SOCIEDADE E ESTADO NO BRASIL", {{1, 245, 1, 1}, {2, 245, 1, 1}}}},
       {kLongTitle, "SOCIEDADE E ESTADO NO BRASIL"}, 1},
      {"only short terms: tree 2 empty", {16, 60},
       {{"RIO", {{2, 260, 1, 1}}}, {"BRASIL", {{1, 650, 1, 2}}}, {"1850", {{4, 260, 1, 2}}}},
       {"1850", "BRASIL", "RIO"}, 2},
      {"no term at all", {16, 60}, {}, {}, 1},
      {"FFI layout: tree-2 keys of 256 bytes", {16, 256},
       {{kLongerThan60, {{5, 998, 1, 1}}}, {"BRASIL", {{1, 650, 1, 2}}}, {kLongTitle, {{3, 245, 1, 1}}}},
       {"BRASIL", kLongTitle, kLongerThan60}, 0},
      {"the manual's key lengths, tree 1 empty", {10, 30},
       {{"SAO PAULO (SP)", {{7, 260, 1, 1}}}}, {"SAO PAULO (SP)"}, 1},
  };
}

TEST(StoredLayoutsTest, EveryKindIsReadWhole) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    InvertedSpec spec;
    spec.key_length[0] = c.key_length[0];
    spec.key_length[1] = c.key_length[1];
    spec.terms = c.terms;
    WriteInvertedFixture(spec, dir.path(), "db");
    InvertedBox inv;
    ASSERT_EQ(OpenInvertedFile(dir.File("db"), 10, *inv), InvertedOpening::kOpened) << inv->Error;
    EXPECT_EQ(inv->Layout.EmptyTree[0], c.empty_tree == 1 || c.terms.empty());
    EXPECT_EQ(inv->Layout.EmptyTree[1], c.empty_tree == 2 || c.terms.empty());
    EXPECT_EQ(inv->Layout.KeyLength[0], c.key_length[0]);
    EXPECT_EQ(inv->Layout.KeyLength[1], c.key_length[1]);

    EXPECT_EQ(Keys(WholeDictionary(*inv)), c.walk);
    EXPECT_EQ(inv->Error[0], '\0') << inv->Error;
    for (const InvertedTermSpec& term : c.terms) {
      DictionaryTerm found;
      ASSERT_TRUE(Lookup(*inv, term.key, &found)) << term.key << ": " << inv->Error;
      std::vector<Posting> postings;
      ASSERT_TRUE(ReadPostings(*inv, found.Place, &postings)) << inv->Error;
      ASSERT_EQ(postings.size(), term.postings.size());
      EXPECT_EQ(postings[0].Mfn, term.postings[0][0]);
      EXPECT_EQ(postings[0].Tag, term.postings[0][1]);
    }
    // A term of the empty tree's length finds nothing, without error.
    DictionaryTerm none;
    EXPECT_FALSE(Lookup(*inv, "ABSENT", &none));
    EXPECT_FALSE(Lookup(*inv, std::string(40, 'Q'), &none));
    EXPECT_EQ(inv->Error[0], '\0') << inv->Error;
    // Backwards from past the end: every term in reverse.
    std::vector<std::string> backwards;
    uint8_t key[kMaxKeyLength] = {0xFF};
    int length = 1;
    for (;;) {
      bool found = false;
      DictionaryTerm before;
      ASSERT_TRUE(TermBefore(*inv, key, length, &found, &before)) << inv->Error;
      if (!found) break;
      backwards.insert(backwards.begin(), KeyText(before));
      std::copy(before.Key, before.Key + before.Length, key);
      length = before.Length;
    }
    EXPECT_EQ(backwards, c.walk);
  }
}

TEST(StoredLayoutsTest, QueryFindsTermsOfEitherTreeBesideAnEmptyOne) {
  TempDir dir;
  InvertedSpec spec;
  spec.terms = {{kLongTitle, {{3, 245, 1, 1}}}, {"SOCIEDADE E ESTADO NO BRASIL", {{1, 245, 1, 1}}}};
  WriteInvertedFixture(spec, dir.path(), "db");
  InvertedBox inv;
  ASSERT_EQ(OpenInvertedFile(dir.File("db"), 10, *inv), InvertedOpening::kOpened) << inv->Error;
  std::vector<int32_t> mfns;
  std::string error;
  ASSERT_TRUE(RunQuery(*inv, "SO$ + ABC + \"" + kLongTitle + "\"", &mfns, &error)) << error;
  EXPECT_EQ(mfns, (std::vector<int32_t>{1, 3}));
}

// Damage next to an empty tree: the message names the tree or file and what is wrong.
TEST(StoredLayoutsTest, InconsistentTreesStayDamage) {
  struct Case {
    const char* name;
    int tree;           // whose control record is changed
    int16_t levels;     // written as its level count
    bool keep_records;  // its files keep their records
    const char* expected;
  };
  const Case cases[] = {
      {"no level, yet records", 0, -1, true, "tree 1 counts no level, yet .N01 holds 208 bytes"},
      {"a level count below -1", 1, -2, true, "tree 2 claims -2 levels"},
      {"levels over empty files", 1, 0, false, ".N02 (0 bytes) and .L02 (0 bytes) fit no key length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    InvertedSpec spec;
    spec.terms = {{"BRASIL", {{1, 650, 1, 2}}}, {kLongTitle, {{3, 245, 1, 1}}}};
    WriteInvertedFixture(spec, dir.path(), "db");
    std::string cnt = ReadFileBytes(dir.File("db.cnt"));
    const size_t at = static_cast<size_t>(c.tree) * 26 + 10;
    cnt[at] = static_cast<char>(c.levels & 0xff);
    cnt[at + 1] = static_cast<char>((c.levels >> 8) & 0xff);
    dir.Write("db.cnt", cnt);
    if (!c.keep_records) {
      dir.Write(c.tree == 0 ? "db.n01" : "db.n02", "");
      dir.Write(c.tree == 0 ? "db.l01" : "db.l02", "");
    }
    InvertedBox inv;
    const InvertedOpening opening = OpenInvertedFile(dir.File("db"), 10, *inv);
    if (opening == InvertedOpening::kOpened) {
      DictionaryTerm term;
      EXPECT_FALSE(Lookup(*inv, kLongTitle, &term));
    } else {
      EXPECT_EQ(opening, InvertedOpening::kDamaged);
    }
    EXPECT_NE(std::string(inv->Error).find(c.expected), std::string::npos) << inv->Error;
  }
}

}  // namespace
