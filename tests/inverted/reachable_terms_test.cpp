// Every term a dictionary holds is reachable by the query language: terms with lower-case
// letters (an indexer that kept them), terms with quotation marks (doubled inside a quoted
// term), terms that end in "$" (the "$" doubled inside a quoted term, where one alone marks
// a prefix), and typed text folded through the base's own upper-case table.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inverted/query.h"
#include "inverted_test_util.h"
#include "support/inverted_writer.h"

namespace {

using Mfns = std::vector<int32_t>;

class ReachableTermsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InvertedSpec spec;
    spec.terms = {
        {"EBOOK", {{1, 245, 1, 1}}},
        {"ebook", {{2, 245, 1, 1}}},
        {"A\xE7\xE3O", {{3, 650, 1, 1}}},  // "AçãO": a table that upper-cases ASCII only
        {"12\" DISCO", {{4, 300, 1, 1}}},
        {"\"QUOTED\"", {{5, 245, 1, 1}}},
        {"TI_\"A\" B", {{6, 245, 1, 1}}},
        {"A\xD1O", {{7, 260, 1, 1}}},  // "AÑO"
        {"US$", {{8, 300, 1, 1}}},
        {"US$$", {{9, 300, 1, 1}}},
        {"USA", {{10, 300, 1, 1}}},
        {"US$ 5", {{11, 300, 1, 1}}},
    };
    WriteInvertedFixture(spec, dir_.path(), "db");
    ASSERT_EQ(OpenInvertedFile(dir_.File("db"), 11, *inv_), InvertedOpening::kOpened) << inv_->Error;
    for (int b = 0; b < 256; ++b) ascii_only_[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
    latin1_ = ascii_only_;
    for (int b = 0xE0; b <= 0xFE; ++b) {
      if (b != 0xF7) latin1_[b] = static_cast<uint8_t>(b - 0x20);
    }
  }

  TempDir dir_;
  InvertedBox inv_;
  std::array<uint8_t, 256> ascii_only_{};
  std::array<uint8_t, 256> latin1_{};
};

TEST_F(ReachableTermsTest, EveryTermIsFoundByTheQueryLanguage) {
  struct Case {
    const char* name;
    std::string query;
    const std::array<uint8_t, 256>* upper;  // the base's table, or none
    Mfns expected;
  };
  const Case cases[] = {
      {"upper case finds the upper-case term only", "EBOOK", nullptr, {1}},
      {"lower case finds both: folded and as typed", "ebook", nullptr, {1, 2}},
      {"a prefix in lower case too", "eb$", nullptr, {1, 2}},
      {"a quotation mark doubled inside quotes", "\"12\"\" DISCO\"", nullptr, {4}},
      {"a term that is all quotation marks", "\"\"\"QUOTED\"\"\"", nullptr, {5}},
      {"a prefix of a quoted term", "\"TI_\"\"A\"$", nullptr, {6}},
      {"quoted terms with operators around them", "\"12\"\" DISCO\" + \"\"\"QUOTED\"\"\" * ebook", nullptr, {4}},
      {"the base's table folds what a-z alone does not", "a\xF1o", &latin1_, {7}},
      {"a table that leaves accents as they are", "a\xE7\xE3o", &ascii_only_, {3}},
      {"without the base's table: as typed still finds it", "A\xE7\xE3O", nullptr, {3}},
      {"a key that ends in $: its $ doubled inside quotes", "\"US$$\"", nullptr, {8}},
      {"and in lower case", "\"us$$\"", nullptr, {8}},
      {"two $ of the key, four inside quotes", "\"US$$$$\"", nullptr, {9}},
      {"one $ more is the prefix of the key with its $", "\"US$$$\"", nullptr, {8, 9, 11}},
      {"as is the prefix mark after the quotes", "\"US$$\"$", nullptr, {8, 9, 11}},
      {"one $ alone is the prefix mark, as ever", "\"US$\"", nullptr, {8, 9, 10, 11}},
      {"the prefix mark before blanks inside quotes", "\"US$ \"", nullptr, {8, 9, 10, 11}},
      {"a $ inside the term is the key's", "\"US$ 5\"", nullptr, {11}},
      {"with operators around", "\"US$$\" + USA * \"US$$$$\"", nullptr, {8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inv_->UpperTable = c.upper == nullptr ? nullptr : c.upper->data();
    Mfns mfns;
    std::string error;
    ASSERT_TRUE(RunQuery(*inv_, c.query, &mfns, &error)) << c.query << ": " << error;
    EXPECT_EQ(mfns, c.expected) << c.query;
  }
}

TEST_F(ReachableTermsTest, APrefixMarkedTwiceIsAnErrorAtItsColumn) {
  struct Case {
    std::string query;
    int column;
  };
  // Outside quotes a term cannot end in a "$" of its own: "US$$" there is refused as before.
  const Case cases[] = {{"\"US$\"$", 6}, {"USA + \"US$$$\" $", 15}, {"US$$", 4}};
  for (const Case& c : cases) {
    Mfns mfns;
    std::string error;
    int column = 0;
    EXPECT_FALSE(RunQuery(*inv_, c.query, &mfns, &error, nullptr, &column)) << c.query;
    EXPECT_EQ(error, "a prefix takes one $ at column " + std::to_string(c.column)) << c.query;
    EXPECT_EQ(column, c.column) << c.query;
  }
}

TEST_F(ReachableTermsTest, AnUnclosedQuoteIsStillAnError) {
  for (const std::string query : {"\"12\"\" DISCO", "\"\"\"", "EBOOK + \"A"}) {
    Mfns mfns;
    std::string error;
    int column = 0;
    EXPECT_FALSE(RunQuery(*inv_, query, &mfns, &error, nullptr, &column)) << query;
    EXPECT_NE(error.find("quotation mark is not closed"), std::string::npos) << query << ": " << error;
    EXPECT_GT(column, 0);
  }
}

}  // namespace
