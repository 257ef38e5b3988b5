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

// One of the sample's keys of the second tree's whole length (60 bytes).
const std::string kLongestKey = "|TW_|USANDO O MS PROJECT 2007 EM GERENCIAMENTO DE PROJETOS /";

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

TEST_F(QueryTest, AKeyOfTheWholeKeyLengthIsFoundAsItIs) {
  ASSERT_EQ(kLongestKey.size(), 60u);
  ASSERT_FALSE(Postings(kLongestKey).empty());
  EXPECT_EQ(Query(kLongestKey), Postings(kLongestKey));
  EXPECT_EQ(Query("\"" + kLongestKey + "\"$"), Postings(kLongestKey, true));
}

// A stop check that answers yes at its `stop_at`th question (never when 0), counting them.
int g_stop_questions = 0;
int g_stop_at = 0;
bool StopAtQuestion() { return ++g_stop_questions == g_stop_at; }

std::string Repeated(const std::string& term, int times, const char* op) {
  std::string text = term;
  for (int i = 1; i < times; ++i) text += op + term;
  return text;
}

TEST_F(QueryTest, ATermOrPrefixMetAgainIsReadOnce) {
  const Mfns everything = Postings("", true);
  const Mfns brasil = Postings("BRASIL"), sao = Postings("SAO", true);
  struct Case {
    std::string text;
    std::string once;  // the same query naming each term one time
    Mfns expected;
  };
  const Case cases[] = {
      {Repeated("$", 1000, " + "), "$", everything},
      {"BRASIL * BRASIL + ( BRASIL )", "BRASIL", brasil},
      {"SAO$ ^ SAO$ + \"SAO\"$", "SAO$", sao},
      {"SAO$ * SAO$ * BRASIL * BRASIL", "SAO$ * BRASIL", And(sao, brasil)},
      // A term and the prefix of the same letters are two different lists.
      {"SAO ^ SAO$", "SAO ^ SAO$", Not(Postings("SAO"), sao)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    long reads[2];
    for (int k = 0; k < 2; ++k) {
      inv_->LoadedIfpBlock = 0;
      inv_->NodeReads = inv_->LeafReads = inv_->IfpReads = 0;
      EXPECT_EQ(Query(k == 0 ? c.text : c.once), c.expected);
      reads[k] = inv_->NodeReads + inv_->LeafReads + inv_->IfpReads;
    }
    EXPECT_EQ(reads[0], reads[1]);
  }
}

TEST_F(QueryTest, TheStopCheckEndsAQueryWhileItRuns) {
  const std::string long_query = Repeated("$", 1000, " + ") + " * " + Repeated("A$", 1000, " + ");
  inv_->LeafReads = 0;
  Query("$");
  const long whole_walk = inv_->LeafReads;
  for (const int stop_at : {1, 2, 5}) {
    SCOPED_TRACE(stop_at);
    g_stop_questions = 0;
    g_stop_at = stop_at;
    inv_->LeafReads = 0;
    Mfns mfns{1};
    std::string error;
    bool damaged = true, stopped = false;
    int column = -1;
    EXPECT_FALSE(RunQuery(*inv_, long_query, &mfns, &error, &damaged, &column, StopAtQuestion, &stopped));
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(damaged);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(error, "the search was stopped");
    EXPECT_TRUE(mfns.empty());
    // It ended at the question that said yes, inside the first walk of the dictionary.
    EXPECT_EQ(g_stop_questions, stop_at);
    EXPECT_LT(inv_->LeafReads, whole_walk);
  }
  // A check that never says yes is asked all along and changes nothing.
  g_stop_questions = 0;
  g_stop_at = 0;
  Mfns mfns;
  std::string error;
  bool stopped = true;
  ASSERT_TRUE(RunQuery(*inv_, "$ * BRASIL", &mfns, &error, nullptr, nullptr, StopAtQuestion, &stopped)) << error;
  EXPECT_FALSE(stopped);
  EXPECT_EQ(mfns, Postings("BRASIL"));
  EXPECT_GT(g_stop_questions, 10);
}

TEST(QueryEdgeTest, AKeyThatStartsBelowTheBlankIsWalkedAndFoundByItsPrefix) {
  // The sample's first term, "(BRASILIANA ;" (leaf 1 of tree 1, its key at byte 12), given a
  // byte below the blank at the start, and in the place after its first byte.
  struct Case {
    size_t at;
    std::string key, prefix;
  };
  const Case cases[] = {
      {12, "\x01" "BRASILIANA ;", ""},
      {12, "\x1F" "BRASILIANA ;", "\x1F"},
      {13, "(\x01RASILIANA ;", "("},
      {13, "(\x01RASILIANA ;", "(\x01R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.key) + " " + testing::PrintToString(c.prefix));
    IndexCopy copy("abcd/marc/marc");
    copy.Bytes(".l01")[c.at] = c.key[c.at - 12];
    copy.WriteAll();
    InvertedBox inv;
    ASSERT_EQ(OpenInvertedFile(copy.Stem(), 298, *inv), InvertedOpening::kOpened) << inv->Error;
    const std::vector<DictionaryTerm> all = WholeDictionary(*inv);
    ASSERT_EQ(all.size(), 10130u) << inv->Error;
    const std::vector<DictionaryTerm> from = WholeDictionary(*inv, c.prefix);
    ASSERT_FALSE(from.empty());
    EXPECT_EQ(KeyText(from.front()), c.key);
    // The prefix's query holds the key's records: the walk from the prefix starts at it.
    std::set<int32_t> expected;
    std::vector<Posting> postings;
    for (const DictionaryTerm& term : all) {
      if (KeyText(term).rfind(c.prefix, 0) != 0) continue;
      ASSERT_TRUE(ReadPostings(*inv, term.Place, &postings));
      for (const Posting& p : postings) expected.insert(p.Mfn);
    }
    Mfns mfns;
    std::string error;
    ASSERT_TRUE(RunQuery(*inv, "\"" + c.prefix + "\"$", &mfns, &error)) << error;
    EXPECT_EQ(mfns, Mfns(expected.begin(), expected.end()));
  }
}

// The limit on parentheses counts those open at once, not those met: groups one after the other,
// far more of them than the limit, and nesting just within it, are read.
TEST_F(QueryTest, ParenthesesInSequenceAreNoNesting) {
  std::string error;
  Mfns alone;
  ASSERT_TRUE(RunQuery(*inv_, "BRASIL", &alone, &error)) << error;
  ASSERT_FALSE(alone.empty());
  std::string sequence = "(BRASIL)";
  for (int i = 1; i < 2 * kMaxQueryDepth; ++i) sequence += i % 2 == 0 ? "+(BRASIL)" : "*((BRASIL))";
  const std::string nested = std::string(kMaxQueryDepth, '(') + "BRASIL" + std::string(kMaxQueryDepth, ')');
  for (const std::string& text : {sequence, nested}) {
    Mfns mfns;
    EXPECT_TRUE(RunQuery(*inv_, text, &mfns, &error)) << error;
    EXPECT_EQ(mfns, alone);
  }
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
      {"BRASIL$$", "a prefix takes one $ at column 8"},
      {"$$", "a prefix takes one $ at column 2"},
      {"BRASIL + SAO $$", "a prefix takes one $ at column 15"},
      // A 60-byte key is a longer text cut: the longer text is not that key.
      {kLongestKey + " 2", "a term is longer than the index's keys (60 bytes) at column 1"},
      {"BRASIL * " + std::string(61, 'A') + "$", "a term is longer than the index's keys (60 bytes) at column 10"},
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
