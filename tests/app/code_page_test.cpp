// The screen in the catalogue's own code page (--codepage): field letters through the chosen
// table, the system's own texts and frames in code page 437 as always, control bytes as glyphs
// under every code page, and UTF-8 one character a cell (wide ones two, combining marks none).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "charset/screen_code_page.h"

namespace {

// A one-record database with these fields as MFN 1.
std::string OneRecord(const TempDir& dir, const std::vector<FieldSpec>& fields, const std::string& base = "CP") {
  IsisFixture fx;
  AddRecord(fx, RecordSpec{.mfn = 1, .fields = fields});
  return DosArg(WriteFixture(fx, dir.path(), base));
}

// The screen shown when the key after `more` is read (with no `more`, the record's first
// screen). A key of `more` may leave a window that the next key closes, so two X follow.
ScreenSnapshot FirstScreen(const std::vector<std::string>& args, const Script& more = {}) {
  ScriptedHost host(Keys({more, Typed("XX")}));
  host.RecordScreens(true);
  const ProgramRun run = RunScripted(args, host);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_GT(host.screens_at_keys().size(), more.size());
  return host.screens_at_keys().size() > more.size() ? host.screens_at_keys()[more.size()] : ScreenSnapshot{};
}

uint32_t Shown(const ScreenSnapshot& shot, int row, int column, int k = 0) {
  return shot.shown[row - 1][column - 1].points[k];
}

TEST(CodePage, FieldLettersThroughTheChosenSingleByteTable) {
  TempDir dir;
  struct Case {
    const char* codepage;
    std::string field;  // the catalogue's bytes
    std::string shown;  // what the listing line shows
  } cases[] = {
      {"latin1", "S\xE3o Paulo", "  10: São Paulo."},
      {"ISO-8859-1", "Gon\xE7" "alves", "  10: Gonçalves."},
      {"windows-1252", "Asociaci\xF3n \x80", "  10: Asociación €."},
      {"cp852", "op\x86" "a psihologija", "  10: opća psihologija."},
      {"CP850", "Forma\x87\xC6o", "  10: Formação."},
      {"cp437", "Andr\x82", "  10: André."},
  };
  for (const Case& c : cases) {
    const std::string db = OneRecord(dir, {{.tag = 10, .text = c.field}});
    const ScreenSnapshot shot = FirstScreen({"-c", c.codepage, db});
    EXPECT_EQ(shot.Row(2).substr(0, c.shown.size()), c.shown) << c.codepage;
    // The video memory keeps the catalogue's bytes.
    EXPECT_EQ(shot.chars[1][6 + 1], static_cast<uint8_t>(c.field[1])) << c.codepage;
  }
}

TEST(CodePage, TheEnvironmentChoosesAndTheOptionWins) {
  TempDir dir;
  const std::string db = OneRecord(dir, {{.tag = 10, .text = "S\xE3o"}});
  setenv("ZEMPO_CODEPAGE", "latin1", 1);
  const ScreenSnapshot from_environment = FirstScreen({db});
  const ScreenSnapshot option_wins = FirstScreen({"--codepage=cp437", db});
  setenv("ZEMPO_CODEPAGE", "no-such-page", 1);
  ScriptedHost host(Typed("X"));
  const ProgramRun refused = RunScripted({db}, host);
  unsetenv("ZEMPO_CODEPAGE");
  EXPECT_EQ(from_environment.Row(2).substr(0, 11), "  10: São.");
  EXPECT_EQ(option_wins.Row(2).substr(0, 11), "  10: S\u03C0o.");  // π, as the PC shows E3h
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "zempo: code page \"no-such-page\" (ZEMPO_CODEPAGE): unknown character set\n");
  EXPECT_EQ(host.shows(), 0);  // nothing was drawn: the terminal was never taken
}

// Records of ASCII text: whatever the code page, every screen (the menu line with its "Nº",
// the status fields, the facts window's frame) is the PC's, cell for cell.
TEST(CodePage, TheSystemsOwnTextsAndFramesKeepTheirGlyphs) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 5);
  const Script keys = Keys({kEnter, {ScanKey(scan::kF10)}, Typed("L"), Typed("N"), Typed("3\r")});
  const auto screens = [&](std::vector<std::string> args) {
    ScriptedHost host(Keys({keys, Typed("X")}));
    host.RecordScreens(true);
    args.push_back(db);
    EXPECT_EQ(RunScripted(args, host).exit_code, 0);
    return host.screens_at_keys();
  };
  const std::vector<ScreenSnapshot> pc = screens({});
  ASSERT_GE(pc.size(), 5u);
  for (const char* codepage : {"cp437", "latin1", "windows-1252", "cp852", "utf-8"}) {
    const std::vector<ScreenSnapshot> other = screens({"-c", codepage});
    ASSERT_EQ(other.size(), pc.size()) << codepage;
    for (size_t k = 0; k < pc.size(); ++k) {
      for (int r = 1; r <= kScreenRows; ++r) {
        EXPECT_EQ(other[k].Row(r), pc[k].Row(r)) << codepage << " screen " << k << " row " << r;
        for (int c = 1; c <= kScreenColumns; ++c) ASSERT_EQ(other[k].Attribute(r, c), pc[k].Attribute(r, c));
      }
    }
  }
}

// The help window names the code page in use; with the default, the one auto would choose
// when that is another.
TEST(CodePage, TheHelpWindowNamesTheCodePage) {
  TempDir dir;
  const std::string latin = OneRecord(dir, {{.tag = 10, .text = "S\xE3o Paulo, Funda\xE7\xE3o"}}, "LATIN");
  const std::string ascii = OneRecord(dir, {{.tag = 10, .text = "Sao Paulo"}}, "ASCII");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{latin}, "P\u00E1gina de c\u00F3digo: cp437 (auto: windows-1252)"},
      {{ascii}, "P\u00E1gina de c\u00F3digo: cp437 "},
      {{"-c", "auto", latin}, "P\u00E1gina de c\u00F3digo: windows-1252 (auto)"},
      {{"-c", "Latin1", latin}, "P\u00E1gina de c\u00F3digo: Latin1 "},
      {{"-c", "utf8", latin}, "P\u00E1gina de c\u00F3digo: utf-8 "},
  };
  for (const Case& c : cases) {
    const ScreenSnapshot shot = FirstScreen(c.args, Typed("?"));
    bool found = false;
    for (int r = 1; r <= kScreenRows; ++r) found = found || shot.Row(r).find(c.line) != std::string::npos;
    EXPECT_TRUE(found) << c.line;
  }
}

TEST(CodePage, ControlBytesStayGlyphsUnderEveryCodePage) {
  TempDir dir;
  // ESC [ 2 J, CSI (9Bh), NUL and DEL: none may reach a terminal as what it is.
  const std::string db = OneRecord(dir, {{.tag = 10, .text = std::string("\x1b[2J\x9b\x01\x7f" "a\0b", 10)}});
  for (const char* codepage : {"cp437", "latin1", "windows-1252", "cp852", "utf-8"}) {
    const ScreenSnapshot shot = FirstScreen({"-c", codepage, db});
    EXPECT_EQ(shot.Text(2, 7, 4), "\u2190[2J") << codepage;
    for (int c = 7; c <= 16; ++c) {
      for (uint32_t point : shot.shown[1][c - 1].points) {
        EXPECT_FALSE(point != 0 && (point < 0x20 || (point >= 0x7F && point < 0xA0)))
            << codepage << " column " << c << " shows U+" << std::hex << point;
      }
    }
  }
}

TEST(CodePage, BidirectionalControlsNeverReachTheTerminal) {
  TempDir dir;
  // U+202E (right-to-left override), U+2066, U+200F and U+061C between letters, and C1's CSI
  // as UTF-8 (C2 9B): each shows as its bytes' glyphs, never as the character that steers.
  const std::string db = OneRecord(dir, {{.tag = 10, .text = "a\xE2\x80\xAE" "b\xE2\x81\xA6" "c\xE2\x80\x8F"
                                                             "d\xD8\x9C" "e\xC2\x9B" "f"}});
  const ScreenSnapshot shot = FirstScreen({"-c", "utf-8", db});
  for (int c = 1; c <= 80; ++c) {
    for (uint32_t point : shot.shown[1][c - 1].points) {
      EXPECT_FALSE(point == 0x202E || point == 0x2066 || point == 0x200F || point == 0x061C || point == 0x9B)
          << "column " << c << " shows U+" << std::hex << point;
    }
  }
  // The letters around them are all still there, in order.
  EXPECT_EQ(Shown(shot, 2, 7), uint32_t{'a'});
  EXPECT_NE(shot.Row(2).find('f'), std::string::npos);
}

TEST(CodePage, Utf8IsOneCharacterACell) {
  TempDir dir;
  const std::string arabic = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";  // سلام
  const std::string ethiopic = "\xE1\x88\xB0\xE1\x88\x8B\xE1\x88\x9D";  // ሰላም
  const std::string db = OneRecord(dir, {{.tag = 4, .text = arabic},
                                         {.tag = 5, .text = ethiopic},
                                         {.tag = 6, .text = "O\xCC\x81scar"},     // Ó as O and U+0301
                                         {.tag = 7, .text = "a\xE3(\xFF" "b"}});  // ill-formed bytes
  const ScreenSnapshot shot = FirstScreen({"-c", "utf-8", db});
  EXPECT_EQ(shot.Row(2).substr(0, 14), "  4: " + arabic + ".");
  EXPECT_EQ(Shown(shot, 2, 6), 0x0633u);
  EXPECT_EQ(Shown(shot, 2, 9), 0x0645u);
  EXPECT_EQ(Shown(shot, 2, 10), uint32_t{'.'});
  EXPECT_EQ(Shown(shot, 3, 6), 0x1230u);
  EXPECT_EQ(Shown(shot, 3, 8), 0x121Du);
  EXPECT_EQ(Shown(shot, 3, 9), uint32_t{'.'});
  // The mark sits on its letter's cell.
  EXPECT_EQ(Shown(shot, 4, 6), uint32_t{'O'});
  EXPECT_EQ(Shown(shot, 4, 6, 1), 0x0301u);
  EXPECT_EQ(Shown(shot, 4, 7), uint32_t{'s'});
  // E3h and FFh as the PC shows them: π and a blank.
  EXPECT_EQ(shot.Text(5, 6, 6), "a\u03C0(\u00A0b.");
}

TEST(CodePage, AJoinedSequenceIsDrawnAsItsPartsWithoutTheJoiner) {
  TempDir dir;
  const std::string zwj = "\xE2\x80\x8D";
  const std::string man = "\xF0\x9F\x91\xA8", woman = "\xF0\x9F\x91\xA9", girl = "\xF0\x9F\x91\xA7";
  const std::string db = OneRecord(dir, {{.tag = 4, .text = man + zwj + woman + zwj + girl + "x"},
                                         {.tag = 5, .text = zwj + "y" + zwj},
                                         {.tag = 6, .text = "e\xCC\x81" + zwj + "z"}});
  const ScreenSnapshot shot = FirstScreen({"-c", "utf-8", db});
  // Two cells a part, as the row counts them: the letter after them in column 12.
  EXPECT_EQ(Shown(shot, 2, 6), 0x1F468u);
  EXPECT_EQ(Shown(shot, 2, 8), 0x1F469u);
  EXPECT_EQ(Shown(shot, 2, 10), 0x1F467u);
  EXPECT_EQ(Shown(shot, 2, 12), uint32_t{'x'});
  EXPECT_EQ(Shown(shot, 3, 6), uint32_t{'y'});
  EXPECT_EQ(Shown(shot, 3, 7), uint32_t{'.'});
  EXPECT_EQ(Shown(shot, 4, 6, 1), 0x0301u);
  EXPECT_EQ(Shown(shot, 4, 7), uint32_t{'z'});
  // No cell hands the joiner to the terminal.
  for (int row = 2; row <= 4; ++row) {
    for (int c = 1; c <= 80; ++c) {
      for (uint32_t point : shot.shown[row - 1][c - 1].points) {
        EXPECT_NE(point, 0x200Du) << "row " << row << " column " << c;
      }
    }
  }
}

TEST(CodePage, WideCharactersTakeTwoCellsAndALineFitsTheScreen) {
  TempDir dir;
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += "\xE4\xB8\xAD";  // 中
  const std::string db = OneRecord(dir, {{.tag = 245, .text = wide}, {.tag = 246, .text = "x"}});
  const ScreenSnapshot shot = FirstScreen({"-c", "UTF8", db});
  // 35 wide characters fill columns 8 to 77 of the first line; the next five go on the second.
  for (int k = 0; k < 35; ++k) {
    EXPECT_EQ(Shown(shot, 2, 8 + 2 * k), 0x4E2Du) << k;
    EXPECT_EQ(Shown(shot, 2, 9 + 2 * k), 0u) << k;
  }
  EXPECT_EQ(Shown(shot, 2, 78), uint32_t{' '});
  EXPECT_EQ(Shown(shot, 3, 7), 0x4E2Du);
  EXPECT_EQ(Shown(shot, 3, 17), uint32_t{'.'});
  EXPECT_EQ(shot.Row(4).substr(0, 9), "  246: x.");
}

TEST(CodePage, ScrollingCarriesTheLettersWithTheirRows) {
  TempDir dir;
  std::vector<FieldSpec> fields;
  for (int i = 0; i < 30; ++i) fields.push_back({.tag = static_cast<int16_t>(100 + i), .text = "\xE1\x88\xB0" + std::to_string(i)});
  const std::string db = OneRecord(dir, fields);
  const ScreenSnapshot shot = FirstScreen({"-c", "utf-8", db});
  // 31 lines and a last line end on 25 rows: the listing scrolled by seven rows, so row 1
  // holds the line of tag 106. The menu line covers row 25.
  for (int r = 1; r <= 24; ++r) {
    const int tag = 100 + r + 5;
    const std::string line = "  " + std::to_string(tag) + ": \u1230" + std::to_string(tag - 100) + ".";
    EXPECT_EQ(shot.Row(r).substr(0, line.size()), line) << r;
  }
  // Home brings back the listing's first rows with their letters; Up moves them by a row.
  const ScreenSnapshot home = FirstScreen({"-c", "utf-8", db}, {ScanKey(scan::kHome)});
  EXPECT_EQ(home.Row(1).substr(0, 8), "MFN : 1.");
  for (int r = 2; r <= 24; ++r) {
    const int tag = 100 + r - 2;
    const std::string line = "  " + std::to_string(tag) + ": \u1230" + std::to_string(tag - 100) + ".";
    EXPECT_EQ(home.Row(r).substr(0, line.size()), line) << r;
  }
  const ScreenSnapshot up = FirstScreen({"-c", "utf-8", db}, {ScanKey(scan::kUp)});
  EXPECT_EQ(up.Row(1).substr(0, 12), "  105: \u12305.");
  EXPECT_EQ(up.Row(2).substr(0, 12), "  106: \u12306.");
}

}  // namespace
