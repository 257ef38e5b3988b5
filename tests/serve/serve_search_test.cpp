// The server's search, records and scan over real bases, without the network: type-1 queries
// (written as PQF and parsed by YAZ, as yaz-client sends them) against the browser's own search
// language over the same inverted file, the word index against a plain look at the records, and
// the diagnostics of what a base cannot answer.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include <yaz/diagbib1.h>
#include <yaz/pquery.h>

#include "inverted/postings.h"
#include "inverted/query.h"
#include "isis/record_reader.h"
#include "serve/record_render.h"
#include "serve/rpn_query.h"
#include "serve/served_base.h"
#include "serve/term_lookup.h"
#include "support/temp_dir.h"

namespace {

const std::string kData = ZEMPORAL_TESTDATA_DIR;
const std::string kMarc = kData + "/abcd/marc/marc";
const std::string kDemo = std::string(ZEMPORAL_SOURCE_DIR) + "/demo/DEMO";

std::unique_ptr<ServedBase> Open(const std::string& text) {
  BaseSpec spec;
  std::string problem;
  EXPECT_TRUE(ParseBaseSpec(text, &spec, &problem)) << problem;
  auto base = std::make_unique<ServedBase>();
  EXPECT_TRUE(OpenServedBase(spec, base.get(), &problem)) << problem;
  return base;
}

struct Answer {
  bool ok;
  std::vector<int32_t> mfns;
  SearchFault fault;
};

Answer Search(ServedBase& base, const char* pqf) {
  ODR odr = odr_createmem(ODR_ENCODE);
  YAZ_PQF_Parser parser = yaz_pqf_create();
  Z_RPNQuery* query = yaz_pqf_parse(parser, odr, pqf);
  EXPECT_NE(query, nullptr) << pqf;
  Answer answer;
  answer.ok = query != nullptr && RunRpnQuery(base, query, &answer.mfns, &answer.fault);
  yaz_pqf_destroy(parser);
  odr_destroy(odr);
  return answer;
}

std::vector<int32_t> BrowserQuery(ServedBase& base, const char* text) {
  std::vector<int32_t> mfns;
  std::string error;
  EXPECT_TRUE(RunQuery(*base.inv, text, &mfns, &error)) << text << ": " << error;
  return mfns;
}

TEST(ServeSearch, TypeOneQueriesFindWhatTheBrowsersSearchFinds) {
  // Explicit prefixes, so that each use is one prefix and the two languages say the same.
  auto base = Open("marc=" + kMarc + " use.4=TW_ use.1003=AU_ use.21=-");
  ASSERT_EQ(base->source, TermSource::kInvertedFile);
  struct Case {
    const char* pqf;
    const char* browser;
  };
  const Case cases[] = {
      {"@attr 1=4 brasil", "TW_BRASIL"},
      {"@attr 1=4 BRASIL", "TW_BRASIL"},
      {"@attr 1=4 @attr 5=1 bras", "TW_BRAS$"},
      {"@attr 1=4 @attr 5=100 bras", "TW_BRAS"},
      {"@or @attr 1=4 brasil @attr 1=4 politica", "TW_BRASIL + TW_POLITICA"},
      {"@and @attr 1=4 @attr 5=1 politic @attr 1=4 brasil", "TW_POLITIC$ * TW_BRASIL"},
      {"@not @attr 1=4 brasil @attr 1=4 politica", "TW_BRASIL ^ TW_POLITICA"},
      {"@attr 1=1003 @attr 5=1 \"apel, karl\"", "\"AU_APEL, KARL$\""},
      {"@attr 1=4 @attr 4=1 \"politica brasil\"", "\"TW_POLITICA BRASIL\""},
  };
  for (const Case& c : cases) {
    const Answer answer = Search(*base, c.pqf);
    ASSERT_TRUE(answer.ok) << c.pqf << ": " << answer.fault.code << " " << answer.fault.addinfo;
    EXPECT_EQ(answer.mfns, BrowserQuery(*base, c.browser)) << c.pqf;
  }
  // A term of several words, not as a phrase: all its words in one record, under the prefix.
  const Answer words = Search(*base, "@attr 1=4 \"politica brasil\"");
  ASSERT_TRUE(words.ok);
  EXPECT_EQ(words.mfns, BrowserQuery(*base, "TW_POLITICA * TW_BRASIL"));
  EXPECT_FALSE(words.mfns.empty());
  // A use set to "-" is answered by nothing.
  EXPECT_EQ(Search(*base, "@attr 1=21 brasil").fault.code, YAZ_BIB1_UNSUPP_USE_ATTRIBUTE);
}

TEST(ServeSearch, DefaultUsesAreThePrefixesTheDictionaryHolds) {
  auto base = Open("marc=" + kMarc);
  const UseTarget* title = FindUse(*base, 4);
  ASSERT_NE(title, nullptr);
  // The marc base's select table makes TW_, TI_, TT_ and TX_ keys: all four are title.
  EXPECT_EQ(title->prefixes, (std::vector<std::string>{"TW_", "TI_", "TT_", "TX_"}));
  ASSERT_NE(FindUse(*base, 1003), nullptr);
  EXPECT_EQ(FindUse(*base, 1003)->prefixes, (std::vector<std::string>{"AU_", "AI_", "CR_"}));
  // Nothing of a kind the base has no keys for: it has no ISSN_ or SN_ keys.
  EXPECT_EQ(FindUse(*base, 8), nullptr);
  const Answer title_hits = Search(*base, "@attr 1=4 @attr 5=1 brasil");
  ASSERT_TRUE(title_hits.ok);
  EXPECT_EQ(title_hits.mfns, BrowserQuery(*base, "TW_BRASIL$ + TI_BRASIL$ + TT_BRASIL$ + TX_BRASIL$"));
  // "any" reaches every prefix: at least what the title finds.
  const Answer any = Search(*base, "@attr 5=1 brasil");
  ASSERT_TRUE(any.ok);
  EXPECT_TRUE(std::includes(any.mfns.begin(), any.mfns.end(), title_hits.mfns.begin(), title_hits.mfns.end()));
}

TEST(ServeSearch, WhatABaseCannotAnswerIsADiagnostic) {
  auto base = Open("marc=" + kMarc);
  struct Case {
    std::string pqf;
    int code;
  };
  // One operand more than allowed, in a tree too shallow for the nesting limit.
  std::string many = "x";
  for (int i = 0; i < kMaxQueryOperands; ++i) many = "@or x " + many;
  many = "@or " + many + " x";
  std::string wide = "x";
  for (int n = 1; n <= kMaxQueryOperands; n *= 2) wide = "@or " + wide + " " + wide;
  const Case cases[] = {
      {"@attr 1=9999 brasil", YAZ_BIB1_UNSUPP_USE_ATTRIBUTE},
      {"@attr 2=5 brasil", YAZ_BIB1_UNSUPP_RELATION_ATTRIBUTE},
      {"@attr 3=9 brasil", YAZ_BIB1_UNSUPP_POSITION_ATTRIBUTE},
      {"@attr 4=4 brasil", YAZ_BIB1_UNSUPP_STRUCTURE_ATTRIBUTE},
      {"@attr 5=2 brasil", YAZ_BIB1_UNSUPP_TRUNCATION_ATTRIBUTE},
      {"@attr 9=1 brasil", YAZ_BIB1_UNSUPP_ATTRIBUTE_TYPE},
      {"@attrset exp1 @attr 1=1 brasil", 121},
      {"@prox 0 1 0 2 k 2 brasil politica", YAZ_BIB1_UNSUPP_SEARCH},
      {"@set default", YAZ_BIB1_RESULT_SET_UNSUPP_AS_A_SEARCH_TERM},
      {std::string(kMaxTermBytes + 1, 'a'), YAZ_BIB1_TOO_MANY_CHARS_IN_SEARCH_STATEMENT},
      {many, YAZ_BIB1_TOO_MANY_BOOLEAN_OPERATORS},
      {wide, YAZ_BIB1_TOO_MANY_ARGUMENT_WORDS},
      // Every key of the dictionary: refused, not walked.
      {"@attr 5=1 @attr 1=1016 \"\"", YAZ_BIB1_TOO_MANY_TRUNCATED_WORDS},
  };
  for (const Case& c : cases) {
    const Answer answer = Search(*base, c.pqf.c_str());
    EXPECT_FALSE(answer.ok) << c.pqf.substr(0, 60);
    EXPECT_EQ(answer.fault.code, c.code) << c.pqf.substr(0, 60) << ": " << answer.fault.addinfo;
  }
}

TEST(ServeSearch, TheWordIndexFindsTheRecordsThatHoldTheWord) {
  auto base = Open("demo=" + kDemo);
  ASSERT_EQ(base->source, TermSource::kWordIndex);
  // The expectation from the records themselves: every active record whose text holds the
  // word (or a word starting with it), found by looking through what the reader gives.
  auto word_byte = [](unsigned char c) { return std::isalnum(c) || c >= 0x80; };
  auto holds = [&](std::string_view text, std::string_view word, bool prefix) {
    for (size_t at = 0; at + word.size() <= text.size(); ++at) {
      if (at > 0 && word_byte(static_cast<unsigned char>(text[at - 1]))) continue;
      bool same = true;
      for (size_t k = 0; k < word.size() && same; ++k) {
        same = std::toupper(static_cast<unsigned char>(text[at + k])) == std::toupper(static_cast<unsigned char>(word[k]));
      }
      const size_t end = at + word.size();
      if (same && (prefix || end == text.size() || !word_byte(static_cast<unsigned char>(text[end])))) return true;
    }
    return false;
  };
  auto holding = [&](std::string_view word, bool prefix) {
    std::vector<int32_t> mfns;
    for (int32_t mfn = 1; mfn <= base->last_mfn; ++mfn) {
      ReadWholeRecord(mfn, false, *base->db, base->windows, &base->scratch);
      if (base->scratch.status != 0) continue;
      for (const WholeField& f : base->scratch.fields) {
        if (holds(std::string_view(reinterpret_cast<const char*>(f.bytes), static_cast<size_t>(f.length)), word, prefix)) {
          mfns.push_back(mfn);
          break;
        }
      }
    }
    return mfns;
  };
  const struct {
    const char* pqf;
    const char* word;
    bool prefix;
  } cases[] = {
      {"machado", "machado", false},
      {"@attr 5=1 rom", "rom", true},
      {"@attr 1=1016 LISBOA", "lisboa", false},
  };
  for (const auto& c : cases) {
    const Answer answer = Search(*base, c.pqf);
    ASSERT_TRUE(answer.ok) << c.pqf << ": " << answer.fault.addinfo;
    EXPECT_FALSE(answer.mfns.empty()) << c.pqf;
    EXPECT_EQ(answer.mfns, holding(c.word, c.prefix)) << c.pqf;
  }
  // A base of other tags than MARC answers "any" and nothing it cannot tell.
  EXPECT_EQ(Search(*base, "@attr 1=4 casmurro").fault.code, YAZ_BIB1_UNSUPP_USE_ATTRIBUTE);
  // Its uses set by tags: the title is tag 20 there.
  auto mapped = Open("demo=" + kDemo + " use.4=20");
  const Answer title = Search(*mapped, "@attr 1=4 casmurro");
  ASSERT_TRUE(title.ok);
  EXPECT_EQ(title.mfns, std::vector<int32_t>{1});
  EXPECT_TRUE(Search(*mapped, "@attr 1=4 machado").mfns.empty());
}

TEST(ServeRecords, ElementSetsSyntaxesAndDeletedRecords) {
  auto base = Open("demo=" + kDemo + " brief=20");
  std::string full, brief;
  SearchFault fault;
  ASSERT_TRUE(RenderRecord(*base, 1, RecordSyntax::kFields, false, &full, &fault));
  ASSERT_TRUE(RenderRecord(*base, 1, RecordSyntax::kFields, true, &brief, &fault));
  EXPECT_NE(full.find("<field tag=\"10\">Assis, Machado de</field>"), std::string::npos) << full;
  EXPECT_NE(brief.find("<field tag=\"20\">Dom Casmurro</field>"), std::string::npos) << brief;
  EXPECT_EQ(brief.find("tag=\"10\""), std::string::npos) << brief;
  // MARCXML carries the same record as the ISO 2709 form.
  std::string iso, xml;
  ASSERT_TRUE(RenderRecord(*base, 2, RecordSyntax::kUsmarc, false, &iso, &fault));
  ASSERT_TRUE(RenderRecord(*base, 2, RecordSyntax::kMarcXml, false, &xml, &fault));
  EXPECT_EQ(iso.back(), '\x1D');
  EXPECT_NE(xml.find("<record xmlns=\"http://www.loc.gov/MARC21/slim\">"), std::string::npos);
  // Text for people: the browser's lines.
  std::string sutrs;
  ASSERT_TRUE(RenderRecord(*base, 1, RecordSyntax::kSutrs, false, &sutrs, &fault));
  EXPECT_NE(sutrs.find("Dom Casmurro"), std::string::npos);
  // A logically deleted record, and MFNs outside the base, are diagnostics, not records.
  auto servers = Open("servers=" + kData + "/abcd/servers/servers");
  EXPECT_FALSE(RenderRecord(*servers, 46, RecordSyntax::kUsmarc, false, &iso, &fault));
  EXPECT_EQ(fault.code, YAZ_BIB1_RECORD_DELETED);
  EXPECT_FALSE(RenderRecord(*servers, servers->last_mfn + 1, RecordSyntax::kUsmarc, false, &iso, &fault));
  EXPECT_FALSE(RenderRecord(*servers, -5, RecordSyntax::kFields, false, &iso, &fault));
}

TEST(ServeScan, TermsInOrderWithTheirCountsAroundTheStart) {
  auto base = Open("marc=" + kMarc);
  const UseTarget* author = FindUse(*base, 1003);
  ASSERT_NE(author, nullptr);
  std::vector<ScanEntry> entries;
  SearchFault fault;
  ASSERT_TRUE(ScanTerms(*base, *author, "B", 3, 10, &entries, &fault)) << fault.addinfo;
  ASSERT_EQ(entries.size(), 10u);
  for (size_t i = 1; i < entries.size(); ++i) EXPECT_LT(entries[i - 1].term, entries[i].term);
  // Three before the start, the rest from it on.
  EXPECT_LT(entries[2].term, "B");
  EXPECT_GE(entries[3].term, "B");
  for (const ScanEntry& e : entries) {
    const std::string key = "\"AU_" + e.term + "\"";
    EXPECT_EQ(static_cast<size_t>(e.count), BrowserQuery(*base, key.c_str()).size()) << e.term;
  }
  // The word index scans its words.
  auto demo = Open("demo=" + kDemo);
  ASSERT_TRUE(ScanTerms(*demo, *FindUse(*demo, 1016), "MACH", 0, 2, &entries, &fault));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].term, "MACHADO");
  EXPECT_EQ(entries[0].count, 2);
}

}  // namespace

namespace {

TEST(ServeRecords, ABaseWithItsOwnFormatAndFieldTable) {
  // The web layout's biblo: a field table in def/pt and its display format in pfts/pt, texts
  // in Windows-1252.
  auto base = Open("biblo=" + std::string(ZEMPORAL_SOURCE_DIR) + "/tests/data/bases/biblo/data/biblo encoding=windows-1252");
  std::string fields, text;
  SearchFault fault;
  ASSERT_TRUE(RenderRecord(*base, 1, RecordSyntax::kFields, false, &fields, &fault)) << fault.addinfo;
  EXPECT_NE(fields.find("<field tag=\"18\" name=\"Título (monografia)\">Plan estratégico 2001-2005</field>"),
            std::string::npos) << fields.substr(0, 400);
  // A tag the table does not name has no name.
  EXPECT_NE(fields.find("<field tag=\"980\">"), std::string::npos);
  ASSERT_TRUE(RenderRecord(*base, 1, RecordSyntax::kSutrs, false, &text, &fault)) << fault.addinfo;
  // The format's text, its HTML as text, in UTF-8.
  EXPECT_NE(text.find("Plan estratégico 2001-2005"), std::string::npos) << text.substr(0, 400);
  EXPECT_EQ(text.find("<br"), std::string::npos);
  EXPECT_EQ(text.find("<td"), std::string::npos);
  // Terms go through the base's upper-case table as its keys did: "é" is "E" in them.
  const Answer accented = Search(*base, "@attr 1=4 estratégico");
  ASSERT_TRUE(accented.ok) << accented.fault.addinfo;
  EXPECT_FALSE(accented.mfns.empty());
  EXPECT_EQ(accented.mfns, Search(*base, "@attr 1=4 ESTRATEGICO").mfns);
}

TEST(ServeSearch, ABaseWithoutAnInvertedFileIsSearchedThroughItsRebuild) {
  // A catalogue's records, select table, stop words and tables without its inverted file: the
  // index rebuilt from the select table at start answers as the stored one does.
  const std::string bases = kData + "/../bases";
  TempDir dir;
  const std::pair<std::string, std::string> files[] = {
      {bases + "/marc/data/marc.mst", "marc.mst"}, {bases + "/marc/data/marc.xrf", "marc.xrf"},
      {bases + "/marc/data/marc.fst", "marc.fst"}, {bases + "/marc/data/marc.stw", "marc.stw"},
      {bases + "/isisuc.tab", "isisuc.tab"},       {bases + "/isisac.tab", "isisac.tab"}};
  for (const auto& [from, to] : files) {
    std::ifstream in(from, std::ios::binary);
    ASSERT_TRUE(in) << from;
    std::ofstream(dir.File(to), std::ios::binary) << in.rdbuf();
  }
  auto rebuilt = Open("marc=" + dir.File("marc"));
  ASSERT_EQ(rebuilt->source, TermSource::kInvertedFile);
  EXPECT_EQ(rebuilt->rebuilt_from, dir.File("marc.fst"));
  auto stored = Open("marc=" + bases + "/marc/data/marc");
  ASSERT_TRUE(stored->rebuilt_from.empty());
  for (const char* pqf : {"@attr 1=4 @attr 5=1 brasil", "@attr 1=1003 @attr 5=1 a", "@attr 1=1016 democracia"}) {
    const Answer a = Search(*rebuilt, pqf);
    const Answer b = Search(*stored, pqf);
    ASSERT_TRUE(a.ok && b.ok) << pqf << ": " << a.fault.addinfo << b.fault.addinfo;
    EXPECT_FALSE(a.mfns.empty()) << pqf;
    EXPECT_EQ(a.mfns, b.mfns) << pqf;
  }
  CloseServedBase(rebuilt.get());
  CloseServedBase(stored.get());
}

}  // namespace
