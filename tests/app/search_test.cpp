// The search: "/" and a text, forward from the record after the current one, in the whole
// text of every field, without regard to case; F3 again; not found; Esc while it runs.
#include <gtest/gtest.h>

#include <cstring>

#include "app/browse_keys_util.h"
#include "app/search.h"
#include "charset/cp437.h"
#include "screen/colours.h"

namespace {

Script Search(const std::string& text) { return Keys({Typed("/"), Typed(text + "\r")}); }

// The text shown from row r, column c, as raw bytes.
std::string BytesAt(const ScreenSnapshot& s, int r, int c, int n) { return RowBytes(s, r).substr(static_cast<size_t>(c - 1), static_cast<size_t>(n)); }

// Finds `needle` among the rows 1 to 24; gives its row and column, or 0.
std::pair<int, int> Where(const ScreenSnapshot& s, const std::string& needle) {
  for (int r = 1; r <= 24; ++r) {
    const size_t at = RowBytes(s, r).find(needle);
    if (at != std::string::npos) return {r, static_cast<int>(at) + 1};
  }
  return {0, 0};
}

// A catalogue of 8 records: 1 to 4 and 6 to 8 plain, 5 with a field of 400 bytes holding
// "Capitu" at byte 150 and "Bentinho" at byte 320 between thirty fields on either side, so
// that it lies far above the bottom of the record; 7 holds accented capitals.
std::string Catalogue(const TempDir& dir) {
  IsisFixture fx;
  for (int m = 1; m <= 8; ++m) {
    RecordSpec record{.mfn = m};
    record.fields.push_back({.tag = 10, .text = "Registro " + std::to_string(m)});
    if (m == 5) {
      for (int i = 0; i < 30; ++i) record.fields.push_back({.tag = static_cast<int16_t>(20 + i), .text = "campo " + std::to_string(i)});
      std::string text(400, '.');
      text.replace(150, 6, "Capitu");
      text.replace(320, 8, "Bentinho");
      record.fields.push_back({.tag = 300, .text = text});
      for (int i = 0; i < 30; ++i) record.fields.push_back({.tag = static_cast<int16_t>(400 + i), .text = "fim " + std::to_string(i)});
    }
    if (m == 7) record.fields.push_back({.tag = 30, .text = "\x90POCA DO CORA\x80\x8EO"});  // ÉPOCA DO CORAÇÄO
    AddRecord(fx, record);
  }
  return DosArg(WriteFixture(fx, dir.path(), "CAT"));
}

TEST(Search, FindsTheMiddleOfALongFieldInALaterRecordAndMarksIt) {
  TempDir dir;
  ScriptedHost host(Keys({Search("capitu"), Typed("X")}));
  host.RecordScreens(true);
  const ProgramRun run = RunScripted({Catalogue(dir), "1"}, host);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const ScreenSnapshot& s = host.screens_at_keys().back();
  EXPECT_EQ(s.Text(25, 65, 8), "5/8     ");
  // The field's third piece: bytes 141 to 210, six blanks then the text.
  const auto [row, column] = Where(s, "Capitu");
  ASSERT_GT(row, 0) << "the match is not in view";
  EXPECT_EQ(column, 7 + 150 - 140);
  for (int c = column; c < column + 6; ++c) EXPECT_EQ(s.Attribute(row, c), ColourTable[16]) << c;
  EXPECT_EQ(s.Attribute(row, column - 1), s.Attribute(row, 1));
  EXPECT_EQ(s.Attribute(row, column + 6), s.Attribute(row, 1));
  // The record was scrolled up to it: more lies below.
  EXPECT_EQ(s.Char(25, 63), 0x1F);
  EXPECT_EQ(host.bells(), 0);
}

TEST(Search, FindsTextPastWhatTheListingShowsAndSaysSo) {
  TempDir dir;
  ScriptedHost host(Keys({Search("BENTINHO"), Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({Catalogue(dir), "2"}, host).exit_code, 0);
  const ScreenSnapshot& s = host.screens_at_keys().back();
  EXPECT_EQ(s.Text(25, 65, 8), "5/8     ");
  EXPECT_EQ(Where(s, "Bentinho").first, 0);  // past byte 255: not listed
  EXPECT_GT(Where(s, "Achado depois dos 255 caracteres mostrados do campo 300").first, 0);
  // The field's tag is in view and marked.
  const auto [row, column] = Where(s, "  300: ");
  ASSERT_GT(row, 0);
  EXPECT_EQ(s.Attribute(row, column + 2), ColourTable[16]);
}

TEST(Search, IgnoresTheCaseOfAsciiAndAccentedLetters) {
  TempDir dir;
  const std::string db = Catalogue(dir);
  // Typed in lower case (é 82h, ç 87h, ä 84h) against stored capitals (É 90h, Ç 80h, Ä 8Eh).
  for (const char* typed : {"\x82poca do cora\x87\x84o", "\x90POCA", "Cora\x80\x8E"}) {
    ScriptedHost host(Keys({Search(typed), Typed("X")}));
    host.RecordScreens(true);
    ASSERT_EQ(RunScripted({db, "1"}, host).exit_code, 0);
    EXPECT_EQ(host.screens_at_keys().back().Text(25, 65, 8), "7/8     ") << typed;
  }
  // An accented letter is not its plain one.
  ScriptedHost host(Keys({Search("epoca"), Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({db, "1"}, host).exit_code, 0);
  EXPECT_EQ(host.screens_at_keys().back().Text(25, 65, 8), "1/8     ");
}

TEST(Search, NotFoundRingsSaysSoAndTheRecordStays) {
  TempDir dir;
  const std::string db = Catalogue(dir);
  // Registro 3 is before the start: the search goes forward only.
  ScriptedHost host(Keys({Search("registro 3"), kEndKey, Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({db, "4"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  ASSERT_GE(screens.size(), 3u);
  const ScreenSnapshot& notice = screens[screens.size() - 2];
  EXPECT_EQ(host.bells(), 1);
  EXPECT_GT(Where(notice, "Nao encontrado").first, 0);
  EXPECT_EQ(notice.Text(1, 1, 8), "MFN : 4.");
  EXPECT_EQ(notice.Text(25, 65, 8), "4/8     ");
  EXPECT_EQ(notice.Text(1, 70, 7), "Ativo  ");
  EXPECT_EQ(WholeScreen(screens.back()), WholeScreen(screens.front()));
}

TEST(Search, F3SearchesAgainAndTheDialogHoldsTheLastText) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 6);
  ScriptedHost host(Keys({Search("TITULO"), kF3, kF3, Typed("/"), kEsc, Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({db, "2"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  const ScreenSnapshot& after_first = screens[screens.size() - 5];
  EXPECT_EQ(after_first.Text(25, 65, 4), "3/6 ");
  EXPECT_EQ(screens[screens.size() - 4].Text(25, 65, 4), "4/6 ");
  EXPECT_EQ(screens[screens.size() - 3].Text(25, 65, 4), "5/6 ");
  // The dialog, opened again: the framed window, the prompt, the field with the last text.
  const ScreenSnapshot& dialog = screens[screens.size() - 2];
  EXPECT_GT(Where(dialog, "  Procurar:  ").first, 0);
  EXPECT_EQ(BytesAt(dialog, 21, 11, 8), "TITULO__");
  EXPECT_EQ(dialog.Char(18, 8), 0xDA);
  EXPECT_EQ(dialog.Char(23, 73), 0xD9);
  // Esc left it; the record is as it was.
  EXPECT_EQ(screens.back().Text(25, 65, 4), "5/6 ");
}

// F2 empties the field and the dialog stays open for a new text; typed over the last text,
// the field keeps what was not overwritten (the input field starts in overwrite mode).
TEST(Search, F2EmptiesTheFieldForANewText) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 6);
  ScriptedHost host(Keys({Search("registro 3"), Typed("/"), {ScanKey(scan::kF2)}, Typed("titulo 5\r"),
                          Typed("/"), Typed("6\r"), Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({db, "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  EXPECT_EQ(screens[screens.size() - 1].Text(25, 65, 4), "5/6 ");  // "6itulo 5" is nowhere
  EXPECT_EQ(host.bells(), 1);
  const ScreenSnapshot& emptied = screens[screens.size() - 13];  // read for the first key after F2
  EXPECT_EQ(BytesAt(emptied, 21, 11, 4), "____");
  EXPECT_GT(Where(emptied, "  Procurar:  ").first, 0);
}

TEST(Search, EscStopsALongSearchAndShowsWhereItWas) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 3000);
  ScriptedHost host(Keys({Search("nada disso"), kEsc, kEndKey, Typed("X")}));
  host.RecordScreens(true);
  // Esc is "pressed" on the fifth look at the keyboard; each look passes 40 ms.
  host.SetKeyReadyAfter(4, 40);
  ASSERT_EQ(RunScripted({db, "1"}, host).exit_code, 0);
  EXPECT_EQ(host.keys_left(), 0u);
  EXPECT_GT(RecordsSearched(), 0);
  EXPECT_LT(RecordsSearched(), 2999);
  const auto& screens = host.screens_at_keys();
  const ScreenSnapshot& notice = screens[screens.size() - 2];
  const std::string reached = std::to_string(1 + RecordsSearched());
  EXPECT_GT(Where(notice, "Procura interrompida no MFN " + reached).first, 0) << reached;
  EXPECT_EQ(notice.Text(1, 1, 8), "MFN : 1.");
  EXPECT_EQ(WholeScreen(screens.back()), WholeScreen(screens.front()));
}

TEST(Search, ALongSearchShowsItsProgress) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 3000);
  ScriptedHost quick(Keys({Search("nada disso"), Typed("X")}));
  ASSERT_EQ(RunScripted({db, "1"}, quick).exit_code, 0);
  // Reading takes 50 ms between two looks at the clock: the MFN reached is shown at every
  // second look, each 100 ms.
  ScriptedHost slow(Keys({Search("nada disso"), Typed("X")}));
  slow.SetKeyReadyAfter(1000000, 50);
  ASSERT_EQ(RunScripted({db, "1"}, slow).exit_code, 0);
  EXPECT_EQ(RecordsSearched(), 2999);
  const int looks = slow.key_polls();
  ASSERT_GT(looks, 20);
  EXPECT_GE(slow.shows() - quick.shows(), looks / 2 - 1);
}

}  // namespace

namespace {

// The folding follows the code page: in Latin-1, É (C9h) folds to é (E9h); in code page 437
// those bytes are box drawing and stay themselves.
TEST(SearchFold, FollowsTheCodePage) {
  UseSearchFold(kCp437Glyph);  // whatever code page a run before this one chose
  const FoldTable& cp437 = SearchFold();
  EXPECT_EQ(cp437.to[0x90], 0x82);  // É é
  EXPECT_EQ(cp437.to[0x80], 0x87);  // Ç ç
  EXPECT_EQ(cp437.to[0xA5], 0xA4);  // Ñ ñ
  EXPECT_EQ(cp437.to[0xE4], 0xE5);  // Σ σ
  EXPECT_EQ(cp437.to['Q'], 'q');
  EXPECT_EQ(cp437.to[0xC9], 0xC9);
  EXPECT_EQ(cp437.to[0x82], 0x82);
  SingleByteTable latin1{};
  ASSERT_EQ(BuildSingleByteTable("latin1", &latin1), CodePageError::kNone);
  UseSearchFold(latin1);
  EXPECT_EQ(SearchFold().to[0xC9], 0xE9);
  EXPECT_EQ(SearchFold().to[0xD7], 0xD7);  // × is no letter
  EXPECT_EQ(SearchFold().to[0x90], 0x90);
  UseSearchFold(kCp437Glyph);
  EXPECT_EQ(SearchFold().to[0x90], 0x82);
}

}  // namespace

namespace {

// FindInRecord over a field table filled by hand: where each text is found, and where not.
TEST(SearchFold, FindInRecordFindsTheFirstPlaceInEachFieldWhole) {
  static DatabaseHandle db;
  ResetDatabaseHandle(db);
  const std::string fields[] = {"Machado de Assis", std::string(300, 'x') + "Dom Casmurro", "aaab", "ab"};
  int16_t position = 1;
  for (int i = 0; i < 4; ++i) {
    std::memcpy(db.Fields.Data + position - 1, fields[i].data(), fields[i].size());
    db.Fields.Entries[i] = FieldEntry{static_cast<int16_t>(10 * (i + 1)), position, static_cast<int16_t>(fields[i].size())};
    position = static_cast<int16_t>(position + fields[i].size());
  }
  db.Fields.FieldCount = 4;
  struct Case {
    const char* text;
    int field;   // 0: not found
    int offset;
  };
  const Case cases[] = {
      {"machado", 1, 0},  {"ASSIS", 1, 11},       {"casmurro", 2, 304}, {"XDOM", 2, 299},
      {"aab", 3, 1},      {"b", 3, 3},            {"ab", 3, 2},         {"sisD", 0, 0},  // not across fields
      {"abc", 0, 0},      {"Machado de Assis!", 0, 0},
  };
  // Code page 437's folding, and one where three bytes fold to "a" (the byte-by-byte path).
  FoldTable three = SearchFold();
  three.to[0x83] = 'a';
  const FoldTable* const folds[] = {&SearchFold(), &three};
  for (const FoldTable* fold : folds) {
    for (const Case& c : cases) {
      SearchNeedle needle;
      PrepareNeedle(MakeText(c.text), *fold, &needle);
      int16_t field = 0;
      int32_t offset = -1;
      const bool found = FindInRecord(db, needle, *fold, &field, &offset);
      EXPECT_EQ(found, c.field != 0) << c.text;
      if (found) {
        EXPECT_EQ(field, c.field) << c.text;
        EXPECT_EQ(offset, c.offset) << c.text;
      }
    }
  }
  SearchNeedle needle;
  PrepareNeedle(MakeText("\x83" "ab"), three, &needle);
  EXPECT_EQ(needle.form_count, 3);
  int16_t field = 0;
  int32_t offset = -1;
  EXPECT_TRUE(FindInRecord(db, needle, three, &field, &offset));
  EXPECT_EQ(field, 3);
  EXPECT_EQ(offset, 1);
}

}  // namespace

namespace {

// With UTF-8 on the screen a character takes one cell however many bytes it has: the cells
// marked are those that show the text found.
TEST(Search, MarksTheCellsOfAUtf8Text) {
  const std::string word = "\xE1\x8B\xAD\xE1\x8C\xA8\xE1\x88\x9D\xE1\x88\xA9";  // ይጨምሩ
  ScriptedHost host(Keys({Search(word), Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({"-c", "utf8", DosArg(TestDataPath("abcd/unicode/unicode")), "1"}, host).exit_code, 0);
  const ScreenSnapshot& s = host.screens_at_keys().back();
  std::u32string marked;
  for (int r = 1; r <= 24; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      if (s.Attribute(r, c) == ColourTable[16] && s.shown[r - 1][c - 1].points[0] != 0) {
        marked += s.shown[r - 1][c - 1].points[0];
      }
    }
  }
  EXPECT_EQ(marked, U"\u12ED\u1328\u121D\u1229");
}

// With UTF-8 on the screen the keyboard still gives code page 437's bytes for accented letters
// (as the dialog shows them): they are looked for in their UTF-8 form, and the cells marked
// are the letters found, not as many cells as bytes were typed.
TEST(Search, FindsAccentedLettersTypedOnTheKeyboardInUtf8Texts) {
  TempDir dir;
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{10, "Registro 1"}}});
  AddRecord(fx, {.mfn = 2, .fields = {{10, "Caf\xC3\xA9 com a\xC3\xA7\xC3\xBA" "car"}}});  // Café com açúcar
  const std::string db = DosArg(WriteFixture(fx, dir.path(), "UTF"));
  ScriptedHost host(Keys({Search("a\x87\xA3" "car"), Typed("X")}));  // "açúcar" in code page 437
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({"-c", "utf8", db, "1"}, host).exit_code, 0);
  const ScreenSnapshot& s = host.screens_at_keys().back();
  EXPECT_EQ(s.Text(25, 65, 8), "2/2     ");
  std::u32string marked;
  for (int r = 1; r <= 24; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      if (s.Attribute(r, c) == ColourTable[16]) marked += s.shown[r - 1][c - 1].points[0];
    }
  }
  EXPECT_EQ(marked, U"a\u00E7\u00FAcar");
  // Under code page 437 the same bytes are looked for as they are, and are not in the text.
  ScriptedHost plain(Keys({Search("a\x87\xA3" "car"), Typed("X")}));
  plain.RecordScreens(true);
  ASSERT_EQ(RunScripted({db, "1"}, plain).exit_code, 0);
  EXPECT_EQ(plain.screens_at_keys().back().Text(25, 65, 8), "1/2     ");
}

}  // namespace
