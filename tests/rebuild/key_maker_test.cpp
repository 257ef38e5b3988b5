// The keys a select-table line makes of a format's output, on hand-made outputs: each technique,
// occurrences and word counts, prefixes, stop words, the tables, the cut and the trims.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inverted/built_index.h"
#include "rebuild/key_maker.h"

namespace {

// "KEY occurrence.word" for each key made, in order.
std::vector<std::string> Made(const std::string& output, int technique, const IndexTables& tables) {
  KeyBatch batch;
  MakeKeys(output, technique, 245, 7, tables, &batch);
  std::vector<std::string> out;
  for (const MadeKey& key : batch.Keys) {
    EXPECT_EQ(PostingMfn(key.Posting), 7);
    EXPECT_EQ(PostingTag(key.Posting), 245);
    out.push_back(std::string(batch.Bytes.data() + key.Offset, key.Length) + " " + std::to_string(PostingOccurrence(key.Posting)) +
                  "." + std::to_string(PostingWord(key.Posting)));
  }
  return out;
}

IndexTables Tables() {
  IndexTables tables;
  DefaultIndexTables(&tables);
  std::string error;
  EXPECT_TRUE(ParseStopWords("de\r\nA\n\nthe\n", tables.Upper, &tables.StopWords, &error)) << error;
  return tables;
}

struct Case {
  const char* name;
  int technique;
  std::string output;
  std::vector<std::string> keys;
};

TEST(KeyMakerTest, TechniquesOccurrencesAndPrefixes) {
  const std::string long60 = std::string(58, 'X') + " Y Z";  // cut at 60: "X...X Y", trailing blank gone
  const Case cases[] = {
      {"0: each line a key, the count running on across lines", 0, "AU_Machado de Assis\nRio\n",
       {"AU_MACHADO DE ASSIS 1.1", "RIO 1.2"}},
      {"0: % ends an occurrence and starts the count again", 0, "Brasil%Rio%\nLisboa%",
       {"BRASIL 1.1", "RIO 2.1", "LISBOA 3.1"}},
      {"0: blanks trimmed, empty lines make and count nothing", 0, "  a  \n\n   \nb", {"A 1.1", "B 1.2"}},
      {"0: the cut at 60, then only blanks trimmed", 0, long60, {std::string(58, 'X') + " Y 1.1"}},
      {"0: subfield marks stay in the key", 0, "Guerra^y2003-", {"GUERRA^Y2003- 1.1"}},
      {"1: the line and each piece between marks", 1, "Hist^xGuerra - ^y2003-",
       {"HIST 1.1", "GUERRA - 1.2", "2003- 1.3"}},
      {"1: a leading mark leaves no empty key", 1, "^aBrasil^bRio", {"BRASIL 1.1", "RIO 1.2"}},
      {"2: the terms in <...>", 2, "a <Brasil> b <Rio de Janeiro><x", {"BRASIL 1.1", "RIO DE JANEIRO 1.2"}},
      {"3: the terms in /.../", 3, "/Brasil/ e /Rio/", {"BRASIL 1.1", "RIO 1.2"}},
      {"4: words of the alphabet, ^ not one of them", 4, "Parlamentarismo^zBrasil, 1850",
       {"PARLAMENTARISMO 1.1", "ZBRASIL 1.2", "1850 1.3"}},
      {"4: stop words left out, uncounted", 4, "Historia de the Brasil%A casa",
       {"HISTORIA 1.1", "BRASIL 1.2", "CASA 2.1"}},
      {"8: a prefix, and a stop word compared with prefix and word", 8, "|TW_|Historia de Brasil%",
       {"TW_HISTORIA 1.1", "TW_DE 1.2", "TW_BRASIL 1.3"}},
      {"5: a prefix on every piece of every line", 5, "/CR_/Smith, J.\nBrown^bA.",
       {"CR_SMITH, J. 1.1", "CR_BROWN 1.2", "CR_A. 1.3"}},
      {"5: an empty key gives no term, even with a prefix", 5, "/MA_/%Brasil", {"MA_BRASIL 2.1"}},
      {"5: an unclosed delimiter means no prefix at all", 5, "/MA_Brasil", {"/MA_BRASIL 1.1"}},
      {"0: a prefix-like literal is plain text", 0, "/MA_/Brasil", {"/MA_/BRASIL 1.1"}},
      {"5: a delimiter closed past a line end closes nothing", 5, "/MA_\nBrasil/", {"/MA_ 1.1", "BRASIL/ 1.2"}},
      {"5: nor one closed past a %", 5, "/MA_%Rio/", {"/MA_ 1.1", "RIO/ 2.1"}},
      {"5: a % first is an occurrence's end, not a delimiter", 5, "%MA_%Rio", {"MA_ 2.1", "RIO 3.1"}},
      {"6: <...> with a prefix", 6, "|DE_|x <Brasil> <Rio>", {"DE_BRASIL 1.1", "DE_RIO 1.2"}},
      {"7: /.../ with a prefix", 7, "*K_*/Brasil/", {"K_BRASIL 1.1"}},
      {"8: a prefix upper-cased and trimmed with its key", 8, "| tw_|rio e mar", {"TW_RIO 1.1", "TW_E 1.2", "TW_MAR 1.3"}},
      {"5: a prefix of more than 60 bytes is the whole key", 5, "|" + std::string(70, 'p') + "|Rio",
       {std::string(60, 'P') + " 1.1"}},
      {"nothing at all", 4, "", {}},
  };
  const IndexTables tables = Tables();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Made(c.output, c.technique, tables), c.keys);
  }
}

TEST(KeyMakerTest, TheTablesDecideUpperCaseAndWords) {
  IndexTables tables = Tables();
  std::string error;
  // A table that maps ñ (F1h) to Ñ (D1h) and leaves Ñ, and an alphabet of letters only.
  std::string upper;
  for (int b = 0; b < 256; ++b) {
    int to = b >= 'a' && b <= 'z' ? b - 32 : b;
    if (b == 0xF1) to = 0xD1;
    upper += std::to_string(to) + (b % 32 == 31 ? "\r\n" : " ");
  }
  ASSERT_TRUE(ParseUpperTable(upper, tables.Upper, &error)) << error;
  std::string letters;
  for (int b = 'A'; b <= 'Z'; ++b) letters += std::to_string(b) + " " + std::to_string(b + 32) + " ";
  letters += "209 241";
  ASSERT_TRUE(ParseAlphabetTable(letters, tables.Alphabet, &error)) << error;
  EXPECT_EQ(Made("A\xF1o 1850 \xD1u", 4, tables), (std::vector<std::string>{"A\xD1O 1.1", "\xD1U 1.2"}));
  EXPECT_EQ(Made("a\xF1o", 0, tables), (std::vector<std::string>{"A\xD1O 1.1"}));
}

TEST(KeyMakerTest, TablesThatAreNoTablesAreRefused) {
  struct Bad {
    const char* name;
    std::string text;
    bool upper;
    const char* expected;
  };
  const Bad cases[] = {
      {"too few numbers", "65 66 67", true, "holds 256 numbers, this one 3"},
      {"a number past a byte", "65 300", true, "past 255"},
      {"not a number", "65 x", false, "byte 4 is not part of a number"},
      {"an empty alphabet", " \r\n", false, "names no character"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    IndexTables tables = Tables();
    std::string error;
    const bool ok = c.upper ? ParseUpperTable(c.text, tables.Upper, &error) : ParseAlphabetTable(c.text, tables.Alphabet, &error);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

}  // namespace
