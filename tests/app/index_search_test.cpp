// The search by the inverted file in the browser, on abcd/marc: "I" opens the dictionary
// window, typing moves it to the prefix, the cursor keys choose a term, Enter on a term or an
// expression shows the first record found and F3 the next ones, the help window tells which
// hit the record is; a database without an index, or with a damaged one, says so and goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/browse_keys_util.h"
#include "inverted/inverted_test_util.h"
#include "inverted/query.h"
#include "screen/colours.h"

namespace {

const std::string kMarcStem = TestDataPath("abcd/marc/marc");
const Script kBackspace{CharKey(key::kBackspace)};
const Script kF2{ScanKey(scan::kF2)};

std::string MarcArg() { return DosArg(kMarcStem); }

std::vector<int32_t> QueryOf(const std::string& text) {
  InvertedBox inv;
  EXPECT_EQ(OpenInvertedFile(kMarcStem, 298, *inv), InvertedOpening::kOpened);
  std::vector<int32_t> mfns;
  std::string error;
  EXPECT_TRUE(RunQuery(*inv, text, &mfns, &error)) << error;
  return mfns;
}

// The MFN the status field shows ("27/298" gives 27).
int32_t ShownMfn(const ScreenSnapshot& s) { return std::stoi(s.Text(25, 65, 8)); }

// The term and the count on row `row` of the window's list (rows 7 to 20).
std::string TermAt(const ScreenSnapshot& s, int row) {
  std::string text = s.Text(row, 6, 60);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
std::string CountAt(const ScreenSnapshot& s, int row) {
  std::string text = s.Text(row, 68, 8);
  return text.substr(text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
}

TEST(IndexSearch, TypingMovesTheDictionaryToThePrefixWithEachTermsPostings) {
  ScriptedHost host(Keys({Typed("I"), Typed("sao p"), kBackspace, kBackspace, Typed("l"), kEsc, Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({MarcArg(), "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  // After "I": the window from the first term; after "sao p": from SAO PAULO.
  const ScreenSnapshot& opened = screens[1];
  EXPECT_EQ(opened.Text(3, 6, 31), "Dicionário do arquivo invertido");
  InvertedBox inv;
  ASSERT_EQ(OpenInvertedFile(kMarcStem, 298, *inv), InvertedOpening::kOpened);
  EXPECT_EQ(TermAt(opened, 7), KeyText(WholeDictionary(*inv)[0]));
  const ScreenSnapshot& typed = screens[6];
  EXPECT_EQ(typed.Text(5, 6, 8), "sao p___");
  EXPECT_EQ(TermAt(typed, 7), "SAO PAULO");
  EXPECT_EQ(CountAt(typed, 7), "4");
  EXPECT_EQ(TermAt(typed, 9), "SAO PAULO :");
  EXPECT_EQ(CountAt(typed, 9), "88");
  // The first term is the one chosen.
  EXPECT_EQ(typed.Attribute(7, 6), ColourTable[colour::kMenu]);
  EXPECT_EQ(typed.Attribute(8, 6), ColourTable[colour::kWindow]);
  // Two Backspaces and "l": "saol", and the list from the first term after it.
  const ScreenSnapshot& edited = screens[9];
  EXPECT_EQ(edited.Text(5, 6, 5), "saol_");
  EXPECT_EQ(TermAt(edited, 7), KeyText(WholeDictionary(*inv, "SAOL")[0]));
  EXPECT_GT(TermAt(edited, 7), "SAOL");
  // Esc: the record screen as it was, MFN 1.
  EXPECT_EQ(ShownMfn(screens[10]), 1);
  EXPECT_EQ(RowBytes(screens[10], 3), RowBytes(screens[0], 3));
}

TEST(IndexSearch, ATermChosenWithTheCursorKeysShowsItsRecordsOneAfterTheOtherWithF3) {
  const std::vector<int32_t> hits = QueryOf("\"SAO PAULO :\"");
  ASSERT_EQ(hits.size(), 88u);
  Script keys = Keys({Typed("I"), Typed("sao p"), kDown, kDown, kEnter});
  for (size_t i = 1; i < hits.size(); ++i) keys.push_back(ScanKey(61));
  // The help window takes the key after it: a blank closes it.
  keys = Keys({keys, kF3, Typed("?"), Typed(" "), Typed("X")});
  ScriptedHost host(keys);
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({MarcArg(), "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  const size_t first = 9;  // the screen at the key after Enter
  for (size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(ShownMfn(screens[first + i]), hits[i]) << "hit " << i + 1;
  // One F3 past the last: the bell, a notice, and the record stays.
  const ScreenSnapshot& past = screens[first + hits.size()];
  EXPECT_EQ(ShownMfn(past), hits.back());
  EXPECT_EQ(host.bells(), 1);
  bool noticed = false;
  for (int r = 1; r <= 24; ++r) noticed |= past.rows[r - 1].find("Nao há mais registros nesta procura (88)") != std::string::npos;
  EXPECT_TRUE(noticed);
  // The help window: the active search and the hit shown.
  const ScreenSnapshot& help = screens[screens.size() - 2];
  bool told = false;
  for (int r = 1; r <= 24; ++r) {
    told |= help.rows[r - 1].find("Procura: índice \"SAO PAULO :\", registro 88 de 88") != std::string::npos;
  }
  EXPECT_TRUE(told);
}

TEST(IndexSearch, ATypedExpressionRunsTheQuery) {
  const std::vector<int32_t> hits = QueryOf("BRASIL * SAO PAULO$");
  ASSERT_GT(hits.size(), 3u);
  ScriptedHost host(Keys({Typed("I"), Typed("brasil * sao paulo$\r"), kF3, kF3, kF1, Typed(" "), Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({MarcArg(), "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  const size_t after_enter = 1 + 20;
  EXPECT_EQ(ShownMfn(screens[after_enter]), hits[0]);
  EXPECT_EQ(ShownMfn(screens[after_enter + 1]), hits[1]);
  EXPECT_EQ(ShownMfn(screens[after_enter + 2]), hits[2]);
  bool told = false;
  const std::string line = "Procura: índice \"brasil * sao paulo$\", registro 3 de " + std::to_string(hits.size());
  for (int r = 1; r <= 24; ++r) told |= screens[screens.size() - 2].rows[r - 1].find(line) != std::string::npos;
  EXPECT_TRUE(told);
}

// Esc while a query runs stops it: "$" walks the whole dictionary, and the Esc typed after
// Enter is there at the query's third look. The window stays, the record too.
TEST(IndexSearch, EscStopsARunningQueryAndTheWindowStays) {
  ScriptedHost host(Keys({Typed("I"), Typed("$\r"), kEsc, kEsc, Typed("X")}));
  host.SetKeyReadyAfter(2);
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({MarcArg(), "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  // The screen when the second Esc is read: the window, its message, the record of MFN 1.
  ASSERT_GE(screens.size(), 4u);
  const ScreenSnapshot& stopped = screens[screens.size() - 2];
  EXPECT_EQ(stopped.Text(21, 6, 18), "Busca interrompida");
  EXPECT_EQ(stopped.Text(3, 6, 31), "Dicionário do arquivo invertido");
  EXPECT_EQ(ShownMfn(stopped), 1);
  EXPECT_EQ(ShownMfn(screens.back()), 1);
  EXPECT_EQ(host.bells(), 0);
}

TEST(IndexSearch, AMalformedExpressionSaysWhereAndTheWindowStays) {
  ScriptedHost host(Keys({Typed("I"), Typed("brasil * (sao\r"), kF2, Typed("brasil\r"), Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({MarcArg(), "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  const ScreenSnapshot& refused = screens[1 + 14];
  EXPECT_EQ(refused.Text(21, 6, 31), "Expressao inválida na coluna 14");
  EXPECT_EQ(refused.Text(3, 6, 31), "Dicionário do arquivo invertido");
  EXPECT_EQ(ShownMfn(refused), 1);
  // F2 empties the field; "brasil" and Enter then search the term BRASIL.
  EXPECT_EQ(screens[1 + 14 + 1].Text(5, 6, 3), "___");
  EXPECT_EQ(ShownMfn(screens.back()), QueryOf("BRASIL").front());
  EXPECT_EQ(host.bells(), 1);
}

TEST(IndexSearch, ARefusedExpressionLeavesTheEarlierSearchWhole) {
  const std::vector<int32_t> hits = QueryOf("SARAIVA");
  ASSERT_GT(hits.size(), 2u);
  // SARAIVA searched; the window again, a malformed expression refused, Esc; then F3.
  ScriptedHost host(Keys({Typed("I"), Typed("saraiva\r"), Typed("I"), kF2, Typed("(x\r"), Script{CharKey(key::kEsc)}, kF3,
                          Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({MarcArg(), "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  EXPECT_EQ(ShownMfn(screens[1 + 8]), hits[0]);
  EXPECT_EQ(ShownMfn(screens.back()), hits[1]);
}

TEST(IndexSearch, EitherKindOfSearchIsWhatF3Repeats) {
  // The index first (SAO PAULO: MFN 2, 3, 5, 9), then a text search for "Paulo" from MFN 2,
  // whose F3 goes on as a text search, then the index again.
  ScriptedHost host(Keys({Typed("I"), Typed("sao paulo\r"), kF3, Typed("/"), Typed("Democracia\r"), kF3, Typed("I"),
                          kEnter, kF3, Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({MarcArg(), "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  EXPECT_EQ(ShownMfn(screens[11]), 2);
  EXPECT_EQ(ShownMfn(screens[12]), 3);
  // The text search found the next record after 3 holding "Democracia", F3 the one after.
  const int32_t text_first = ShownMfn(screens[24]);
  const int32_t text_second = ShownMfn(screens[25]);
  EXPECT_GT(text_first, 3);
  EXPECT_GT(text_second, text_first);
  // The window again holds "sao paulo": Enter searches it, the first record shows, F3 the next.
  EXPECT_EQ(ShownMfn(screens[27]), 2);
  EXPECT_EQ(ShownMfn(screens[28]), 3);
}

TEST(IndexSearch, WithoutAnInvertedFileTheIndexIsMadeFromTheRecords) {
  // A base without an inverted file or a select table: every word of every field ("Registro
  // N" in field 10, "Titulo N" in 20), made at the first "I".
  TempDir dir;
  ScriptedHost host(Keys({Typed("I"), Typed("registro"), kEnter, kF3, Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({NumberedDatabase(dir, 3), "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  EXPECT_EQ(TermAt(screens[1 + 8], 7), "REGISTRO");
  EXPECT_EQ(CountAt(screens[1 + 8], 7), "3");
  EXPECT_EQ(ShownMfn(screens[1 + 8 + 1]), 1);
  EXPECT_EQ(ShownMfn(screens[1 + 8 + 2]), 2);
  EXPECT_EQ(host.bells(), 0);
}

TEST(IndexSearch, ADamagedIndexSaysSoAndBrowsingGoesOn) {
  IndexCopy copy("abcd/marc/marc");
  copy.PutInt32(".cnt", 12, 9999);  // tree 1's root out of its file
  ScriptedHost host(Keys({Typed("I"), kEnter, Typed("I"), Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({DosArg(copy.Stem()), "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  for (const size_t at : {size_t{1}, size_t{3}}) {
    bool said = false;
    for (int r = 1; r <= 24; ++r) said |= RowBytes(screens[at], r).find("Arquivo invertido danificado") != std::string::npos;
    EXPECT_TRUE(said) << at;
  }
  EXPECT_EQ(ShownMfn(screens[2]), 2);
}

TEST(IndexSearch, AtTheDictionarysEndPgDnChoosesTheLastTermAndDownRings) {
  ScriptedHost host(Keys({Typed("I"), Typed("|tw_|v"), kPgDn, kDown, Typed("\xFE"), kDown, kEsc, Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({MarcArg(), "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  // The dictionary's last three terms.
  EXPECT_EQ(TermAt(screens[7], 7), "|TW_|VALOR E CAPITALISMO:");
  EXPECT_EQ(TermAt(screens[7], 9), "|TW_|VIAGENS NO SCRIPTORIUM /");
  EXPECT_EQ(TermAt(screens[7], 10), "");
  EXPECT_EQ(screens[8].Attribute(9, 6), ColourTable[colour::kMenu]);
  EXPECT_EQ(screens[9].Attribute(9, 6), ColourTable[colour::kMenu]);
  // Nothing is at or after a byte FEh: the list is empty, and Down rings again.
  EXPECT_EQ(TermAt(screens[10], 7), "");
  EXPECT_EQ(host.bells(), 2);
}

TEST(IndexSearch, DownAtTheBottomOfAPageMovesItOnByOneTerm) {
  Script keys = {CharKey('I')};
  for (int i = 0; i < 15; ++i) keys.push_back(ScanKey(scan::kDown));
  keys = Keys({keys, kEsc, Typed("X")});
  ScriptedHost host(keys);
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({MarcArg(), "1"}, host).exit_code, 0);
  InvertedBox inv;
  ASSERT_EQ(OpenInvertedFile(kMarcStem, 298, *inv), InvertedOpening::kOpened);
  const std::vector<DictionaryTerm> all = WholeDictionary(*inv);
  const auto& screens = host.screens_at_keys();
  // 13 Downs reach the page's last row; the 14th and 15th move the page on.
  EXPECT_EQ(TermAt(screens[14], 7), KeyText(all[0]));
  EXPECT_EQ(screens[14].Attribute(20, 6), ColourTable[colour::kMenu]);
  EXPECT_EQ(TermAt(screens[15], 7), KeyText(all[1]));
  EXPECT_EQ(TermAt(screens[16], 7), KeyText(all[2]));
  EXPECT_EQ(TermAt(screens[16], 20), KeyText(all[15]));
  EXPECT_EQ(screens[16].Attribute(20, 6), ColourTable[colour::kMenu]);
  EXPECT_EQ(host.bells(), 0);
}

TEST(IndexSearch, PagesMoveThroughTheDictionaryAndBack) {
  ScriptedHost host(Keys({Typed("I"), kPgDn, kPgDn, kPgUp, kPgUp, kUp, kDown, kDown, Typed("sao paulo :"), kUp, kEsc,
                          Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({MarcArg(), "1"}, host).exit_code, 0);
  InvertedBox inv;
  ASSERT_EQ(OpenInvertedFile(kMarcStem, 298, *inv), InvertedOpening::kOpened);
  const std::vector<DictionaryTerm> all = WholeDictionary(*inv);
  const auto& screens = host.screens_at_keys();
  EXPECT_EQ(TermAt(screens[2], 7), KeyText(all[14]));
  EXPECT_EQ(TermAt(screens[3], 7), KeyText(all[28]));
  EXPECT_EQ(TermAt(screens[3], 20), KeyText(all[41]));
  EXPECT_EQ(TermAt(screens[4], 7), KeyText(all[14]));
  EXPECT_EQ(TermAt(screens[5], 7), KeyText(all[0]));
  // Up on the dictionary's first term: the bell, nothing moves.
  EXPECT_EQ(TermAt(screens[6], 7), KeyText(all[0]));
  EXPECT_EQ(host.bells(), 1);
  EXPECT_EQ(screens[8].Attribute(9, 6), ColourTable[colour::kMenu]);
  // Up from the first term of a page steps the page back by one term.
  EXPECT_EQ(TermAt(screens[8 + 11], 7), "SAO PAULO :");
  EXPECT_EQ(TermAt(screens[8 + 12], 7), "SAO PAULO  :");
  EXPECT_EQ(TermAt(screens[8 + 12], 8), "SAO PAULO :");
}

}  // namespace

namespace {

// The window opened again holds the last term asked, selected: the first character typed, or
// Backspace, replaces it; a cursor key keeps it, and typing then edits it.
TEST(IndexSearch, TheLastTermOpensSelectedAndTheFirstKeyReplacesIt) {
  struct Case {
    const char* name;
    Script keys;           // after the window is opened again
    size_t count;          // keys in it
    const char* field;     // the field's first 10 cells after them
  };
  const Case cases[] = {
      {"a character replaces it", Typed("b"), 1, "b_________"},
      {"Backspace empties it", kBackspace, 1, "__________"},
      {"End keeps it, typing appends", Keys({kEndKey, Typed("x")}), 2, "SAO PAULOx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost host(Keys({Typed("I"), Typed("sao paulo\r"), Typed("I"), c.keys, kEsc, Typed("X")}));
    host.RecordScreens(true);
    ASSERT_EQ(RunScripted({MarcArg(), "1"}, host).exit_code, 0);
    const auto& screens = host.screens_at_keys();
    // Enter on SAO PAULO asked that term: the window opened again holds it.
    const size_t reopened = 1 + 10 + 1;  // the screen after the second "I"
    EXPECT_EQ(screens[reopened].Text(5, 6, 9), "SAO PAULO");
    EXPECT_EQ(screens[reopened].Attribute(5, 6), ColourTable[colour::kWindow]);
    const ScreenSnapshot& after = screens[reopened + c.count];
    EXPECT_EQ(after.Text(5, 6, 10), c.field);
    EXPECT_EQ(after.Attribute(5, 6), ColourTable[colour::kMenu]);
  }
}

}  // namespace
