// The search language on abcd/marc: each operator against the MFN sets computed from the
// postings themselves, folding, prefixes, and malformed texts as clear messages.
#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inverted/query.h"
#include "inverted_test_util.h"

namespace {

using Mfns = std::vector<int32_t>;

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OpenInvertedFile(TestDataPath("abcd/marc/marc"), 298, *inv_), InvertedOpening::kOpened) << inv_->Error;
  }

  // The MFNs of a term, or of every term with a prefix, straight from the postings.
  Mfns Postings(const std::string& key, bool prefix = false) {
    std::set<int32_t> mfns;
    std::vector<Posting> postings;
    for (const DictionaryTerm& term : WholeDictionary(*inv_)) {
      const std::string text = KeyText(term);
      if (prefix ? text.rfind(key, 0) != 0 : text != key) continue;
      EXPECT_TRUE(ReadPostings(*inv_, term.Place, &postings)) << inv_->Error;
      for (const Posting& p : postings) mfns.insert(p.Mfn);
    }
    return Mfns(mfns.begin(), mfns.end());
  }

  Mfns Query(const std::string& text) {
    Mfns mfns;
    std::string error;
    EXPECT_TRUE(RunQuery(*inv_, text, &mfns, &error)) << text << ": " << error;
    return mfns;
  }

  InvertedBox inv_;
};

Mfns And(const Mfns& a, const Mfns& b) {
  Mfns r;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(r));
  return r;
}
Mfns Or(const Mfns& a, const Mfns& b) {
  Mfns r;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(r));
  return r;
}
Mfns Not(const Mfns& a, const Mfns& b) {
  Mfns r;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(r));
  return r;
}

TEST_F(QueryTest, OperatorsGiveTheSetsOfThePostings) {
  const Mfns brasil = Postings("BRASIL"), politica = Postings("POLITICA"), historia = Postings("HISTORIA");
  const Mfns sao_paulo = Postings("SAO PAULO", true), educacao = Postings("EDUCACAO");
  // The terms overlap without one holding the other, so that every operator shows.
  ASSERT_FALSE(And(brasil, politica).empty());
  ASSERT_FALSE(Not(brasil, politica).empty());
  ASSERT_FALSE(Not(politica, brasil).empty());
  ASSERT_GT(sao_paulo.size(), Postings("SAO PAULO").size());
  struct Case {
    const char* text;
    Mfns expected;
  };
  const Case cases[] = {
      {"BRASIL", brasil},
      {"brasil", brasil},
      {"  Brasil  ", brasil},
      {"BRASIL * POLITICA", And(brasil, politica)},
      {"BRASIL*POLITICA", And(brasil, politica)},
      {"BRASIL + POLITICA", Or(brasil, politica)},
      {"BRASIL ^ POLITICA", Not(brasil, politica)},
      {"POLITICA ^ BRASIL", Not(politica, brasil)},
      {"SAO PAULO$", sao_paulo},
      {"sao paulo$", sao_paulo},
      {"\"SAO PAULO\"$", sao_paulo},
      {"BRASIL * SAO PAULO$", And(brasil, sao_paulo)},
      {"BRASIL + POLITICA * HISTORIA", Or(brasil, And(politica, historia))},
      {"(BRASIL + POLITICA) * HISTORIA", And(Or(brasil, politica), historia)},
      {"BRASIL + POLITICA ^ HISTORIA", Or(brasil, Not(politica, historia))},
      {"(BRASIL + POLITICA) ^ HISTORIA", Not(Or(brasil, politica), historia)},
      {"BRASIL ^ POLITICA ^ HISTORIA", Not(Not(brasil, politica), historia)},
      {"((BRASIL))", brasil},
      {"(BRASIL + EDUCACAO) * (POLITICA + HISTORIA) ^ SAO PAULO$",
       And(Or(brasil, educacao), Not(Or(politica, historia), sao_paulo))},
      {"NO SUCH TERM AT ALL", {}},
      {"BRASIL * NO SUCH TERM", {}},
      {"NOSUCHPREFIX$", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Query(c.text), c.expected) << c.text;
}

TEST_F(QueryTest, ALongTermIsLookedUpInTheSecondTree) {
  const Mfns declaracao = Postings("DECLARACAO UNIVERSAL DOS DIREITOS HUMANOS");
  ASSERT_FALSE(declaracao.empty());
  EXPECT_EQ(Query("Declaracao universal dos direitos humanos"), declaracao);
  EXPECT_EQ(Query("DECLARACAO UNIV$"), Postings("DECLARACAO UNIV", true));
}

TEST_F(QueryTest, MalformedTextIsAClearMessage) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"", "a term is missing at column 1"},
      {"   ", "a term is missing at column 4"},
      {"BRASIL *", "a term is missing at column 9"},
      {"* BRASIL", "a term is missing at column 1"},
      {"BRASIL + + SAO", "a term is missing at column 10"},
      {"BRASIL ^", "a term is missing at column 9"},
      {"(BRASIL", "a closing parenthesis is missing at column 8"},
      {"BRASIL)", "a parenthesis closes nothing at column 7"},
      {"()", "a term is missing at column 2"},
      {"BRASIL (SAO)", "an operator is missing at column 8"},
      {"\"SAO PAULO", "a quotation mark is not closed at column 1"},
      {"\"\"", "a term is missing at column 1"},
      {std::string(70, '(') + "BRASIL" + std::string(70, ')'), "parentheses nest too deep at column 65"},
  };
  for (const Case& c : cases) {
    Mfns mfns{1};
    std::string error;
    EXPECT_FALSE(RunQuery(*inv_, c.text, &mfns, &error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
    EXPECT_TRUE(mfns.empty());
  }
}

TEST_F(QueryTest, ADamagedIndexIsTheIndexsError) {
  IndexCopy copy("abcd/marc/marc");
  copy.PutInt32(".ifp", 4 + 7 * 4, 0);  // the first list's posting: MFN 0
  InvertedBox damaged;
  ASSERT_EQ(OpenInvertedFile(copy.Stem(), 298, *damaged), InvertedOpening::kOpened);
  Mfns mfns;
  std::string error;
  EXPECT_FALSE(RunQuery(*damaged, "BRASIL + \"(BRASILIANA ;\"", &mfns, &error));
  EXPECT_NE(error.find("the inverted file is damaged: .IFP: block 1: a posting names MFN 0"), std::string::npos)
      << error;
  // The rest of the index answers.
  EXPECT_TRUE(RunQuery(*damaged, "BRASIL", &mfns, &error)) << error;
  EXPECT_FALSE(mfns.empty());
}

}  // namespace
