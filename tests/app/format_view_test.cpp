// The F view through the whole program on the scripted host: the specified screen given back
// by F and Esc, whole fields wrapped between words, the record keys keeping the view, the
// scrolling over a tall record, the search and its marks, the list window and --pft.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/browse_keys_util.h"
#include "app/format_view.h"

namespace {

const std::string kBases = std::string(ZEMPORAL_SOURCE_DIR) + "/tests/data/bases";
const std::string kMarc = DosArg(kBases + "/marc/data/marc");
const std::string kMenuStart = " Esc - Listagem  P - Formatos  ";

std::string Rows(const ScreenSnapshot& s, int from, int to) {
  std::string text;
  for (int r = from; r <= to; ++r) text += s.Row(r) + "\n";
  return text;
}

// A record of long words: field 10 of 2400 bytes (about 30 rows), field 20 with a word of 90 letters.
std::string LongFields(const TempDir& dir) {
  std::string words;
  for (int i = 0; words.size() < 2400; ++i) words += "palavra" + std::to_string(i) + " ";
  words.resize(2400);
  IsisFixture fx;
  AddRecord(fx, RecordSpec{.mfn = 1, .fields = {{.tag = 10, .text = words}, {.tag = 20, .text = std::string(90, 'w') + " fim"}}});
  AddRecord(fx, RecordSpec{.mfn = 2, .fields = {{.tag = 10, .text = "segundo registro"}}});
  return DosArg(WriteFixture(fx, dir.path(), "LONG"));
}

TEST(FormatView, FAndEscGiveBackTheSpecifiedScreen) {
  for (const Script& leave : {Typed("f"), kEsc, Typed("F")}) {
    ScriptedHost host(Keys({Typed("F"), leave, Typed("X")}));
    host.RecordScreens(true);
    ASSERT_EQ(RunScripted({kMarc, "5"}, host).exit_code, 0);
    const auto& screens = host.screens_at_keys();
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(screens[1].Row(25).substr(0, kMenuStart.size()), kMenuStart);
    EXPECT_EQ(WholeScreen(screens[2]), WholeScreen(screens[0]));
  }
}

TEST(FormatView, TheBasesOwnFormatAsTextWithoutTags) {
  ScriptedHost host(Keys({Typed("F"), Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({"--lang", "en", kMarc, "5"}, host).exit_code, 0);
  const ScreenSnapshot& s = host.screens_at_keys().at(1);
  const std::string text = Rows(s, 1, 24);
  EXPECT_EQ(s.Row(1).substr(0, 9), "Record: 5");
  EXPECT_NE(text.find("Weffort, Francisco"), std::string::npos) << text;
  EXPECT_NE(text.find("Inclui biografia do autor."), std::string::npos) << text;
  for (const char* tag : {"<", ">", "&nbsp", "document.write"}) EXPECT_EQ(text.find(tag), std::string::npos) << tag << "\n" << text;
  EXPECT_NE(s.Row(25).find("marc"), std::string::npos);
  EXPECT_NE(s.Row(25).find("5/298"), std::string::npos);
}

TEST(FormatView, WholeFieldsWrappedBetweenWordsAndScrolled) {
  TempDir dir;
  const std::string db = LongFields(dir);
  ScriptedHost host(Keys({Typed("f"), kDown, kEndKey, kHome, kEnter, Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({db, "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  ASSERT_EQ(screens.size(), 6u);
  // The default format: "10: " and the whole field, rows ended at blanks.
  std::string joined;
  for (int r = 1; r <= 24; ++r) {
    std::string row = screens[1].Row(r);
    row.erase(row.find_last_not_of(' ') + 1);
    if (row.empty()) break;
    joined += (joined.empty() ? "" : " ") + row;
    EXPECT_LE(row.size(), 80u);
  }
  EXPECT_NE(joined.find("palavra0 palavra1"), std::string::npos);
  EXPECT_NE(joined.find("palavra60"), std::string::npos) << joined;  // past the listing's 255 bytes
  // No word cut between two rows, but the 90 letters that no row holds.
  ScriptedHost end(Keys({Typed("f"), kEndKey, Typed("X")}));
  end.RecordScreens(true);
  ASSERT_EQ(RunScripted({db, "1"}, end).exit_code, 0);
  const std::string bottom = Rows(end.screens_at_keys().at(2), 1, 24);
  // A word longer than a row starts a row of its own and is cut only at its end.
  const std::string pad(77, ' ');
  EXPECT_NE(bottom.find("20:" + pad + "\n" + std::string(80, 'w') + "\n" + std::string(10, 'w') + " fim "),
            std::string::npos)
      << bottom;
  for (int r = 1; r < 24; ++r) {
    const std::string row = screens[1].Row(r), next = screens[1].Row(r + 1);
    if (row[79] != ' ' && next[0] != ' ' && row.find('w') == std::string::npos) ADD_FAILURE() << "cut at row " << r;
  }
  // Down moves one row; End and Home; Enter shows the next record in the view, from its top.
  EXPECT_EQ(screens[2].Row(1), screens[1].Row(2));
  EXPECT_EQ(screens[4].Row(1), screens[1].Row(1));
  EXPECT_EQ(screens[5].Row(1).substr(0, 20), "10: segundo registro");
  EXPECT_EQ(screens[5].Row(25).substr(0, kMenuStart.size()), kMenuStart);
  EXPECT_NE(screens[5].Row(25).find("2/2"), std::string::npos);
}

TEST(FormatView, SearchMarksInTheTextThenGoesOnToLaterRecords) {
  ScriptedHost host(Keys({Typed("f"), Typed("/"), Typed("democracia\r"), kF3, kF3, Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({"--lang", "en", kMarc, "5"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  ASSERT_GE(screens.size(), 5u);
  // The marked cells are in the mark's colour: the first "democracia" of MFN 5's text.
  const auto marked_text = [](const ScreenSnapshot& s) {
    std::string found;
    for (int r = 1; r <= 24; ++r) {
      for (int c = 1; c <= 80; ++c) {
        if (s.attributes[r - 1][c - 1] == s.attributes[24][64]) found += s.Text(r, c, 1);
      }
    }
    return found;
  };
  const ScreenSnapshot& first = screens[screens.size() - 3];
  EXPECT_EQ(marked_text(first), "democracia");
  EXPECT_NE(first.Row(25).find("5/298"), std::string::npos);
  // F3 twice: MFN 5's text holds it twice more ("Democracia"), or a later record does.
  const ScreenSnapshot& last = screens.back();
  std::string mark = marked_text(last);
  std::transform(mark.begin(), mark.end(), mark.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_EQ(mark, "democracia");
}

TEST(FormatView, TheListWindowChoosesAFormat) {
  // P, the second entry (the base's own, after the default), Esc keeps; then the default.
  ScriptedHost host(Keys({Typed("p"), kDown, kEsc, Typed("p"), kHome, kEnter, Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({"--lang", "en", kMarc, "5"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  ASSERT_GE(screens.size(), 7u);
  const std::string window = Rows(screens[1], 1, 25);
  EXPECT_NE(window.find("Formatos da base"), std::string::npos) << window;
  EXPECT_NE(window.find("(padrao"), std::string::npos);
  EXPECT_NE(window.find(" marc "), std::string::npos);
  // Esc in the window: the listing as it was.
  EXPECT_EQ(WholeScreen(screens[3]), WholeScreen(screens[0]));
  // The default format: names from marc's field table.
  const ScreenSnapshot& chosen = screens.back();
  EXPECT_NE(chosen.Row(25).find("padrao"), std::string::npos) << chosen.Row(25);
  EXPECT_NE(Rows(chosen, 1, 24).find("Title statement: 10; Por que democracia, Francisco C. Weffort"), std::string::npos) << Rows(chosen, 1, 24);
}

TEST(FormatView, PftStartsInTheViewOrSaysWhy) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* first_row;  // of the F view, or the error's start
  } cases[] = {
      {{"--pft", "'Titulo: 'v245^a", kMarc, "5"}, 0, "Titulo: Por que democracia"},
      {{"--pft", "export_BibTex", DosArg(kBases + "/biblo/data/biblo"), "1"}, 0, "TI - "},
      {{"--pft", "padrao", kMarc, "5"}, 0, "3008: 0741s1984"},
      {{"--pft", "v245^a,,,(", kMarc}, 1, "zempo: --pft v245^a,,,(: no format called"},
      {{"--pft", "@/nonexistent/x.pft", kMarc}, 1, "zempo: --pft @/nonexistent/x.pft: /nonexistent/x.pft: "},
  };
  for (const Case& c : cases) {
    ScriptedHost host(Keys({Typed("X")}));
    host.RecordScreens(true);
    const ProgramRun run = RunScripted(c.args, host);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[1] << run.err;
    if (c.exit_code == 0) {
      ASSERT_FALSE(host.screens_at_keys().empty());
      EXPECT_EQ(host.screens_at_keys()[0].Row(1).substr(0, std::string(c.first_row).size()), c.first_row) << c.args[1];
    } else {
      EXPECT_EQ(run.err.substr(0, std::string(c.first_row).size()), c.first_row) << run.err;
    }
  }
}

}  // namespace
