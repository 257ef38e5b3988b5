// Scrolling within a record taller than the screen: the rows that the console scrolled away
// come back as the listing wrote them, and the bottom is the screen the listing left.
#include <gtest/gtest.h>

#include <cstring>

#include "app/browse_keys_util.h"
#include "app/record_view.h"
#include "screen/row_store.h"

namespace {

const std::string kBiblo = "abcd/biblo/biblo";

// The listed lines of record 1 of the real catalogue: all plain one-row lines (no control
// byte but the mark of a cut group, none of 80 characters or more), so that line i is row i of the listing.
std::vector<std::string> PlainLines(const std::string& stem, int32_t mfn) {
  std::vector<std::string> lines = ListedLines(stem, mfn);
  for (const std::string& line : lines) {
    EXPECT_LT(line.size(), 80u) << line;
    // The mark that ends a cut group (10h) is a glyph, and moves the cursor no differently.
    for (char c : line) {
      if (static_cast<unsigned char>(c) != kCutMark) {
        EXPECT_GE(static_cast<unsigned char>(c), 32u) << line;
      }
    }
  }
  return lines;
}

// What screen row r shows with the view's top on listing row `top`: the listed line, or the
// blank row the last line end left.
std::string ExpectedRow(const std::vector<std::string>& lines, int top, int r) {
  const size_t i = static_cast<size_t>(top + r - 1);
  return PadBytes(i < lines.size() ? lines[i] : std::string());
}

TEST(RecordView, ScrollsThroughARealRecordTallerThanTheScreen) {
  const std::vector<std::string> lines = PlainLines(TestDataPath(kBiblo), 1);
  const int rows = static_cast<int>(lines.size()) + 1;  // and the empty row after the last
  ASSERT_GT(rows, 30);
  const int bottom = rows - 25;
  struct Step {
    const char* name;
    Script key;
    int top;  // the view's top after the key
  };
  const Step steps[] = {
      {"Home", kHome, 0},
      {"Down", kDown, 1},
      {"Down again", kDown, 2},
      {"Up", kUp, 1},
      {"PgDn", kPgDn, std::min(1 + 24, bottom)},
      {"PgUp", kPgUp, std::max(std::min(1 + 24, bottom) - 24, 0)},
      {"Up at the top stays", kUp, 0},
      {"Up at the top stays", kUp, 0},
      {"PgDn twice reaches the bottom", kPgDn, std::min(24, bottom)},
      {"End", kEndKey, bottom},
      {"Down at the bottom stays", kDown, bottom},
  };
  Script keys;
  for (const Step& step : steps) keys.insert(keys.end(), step.key.begin(), step.key.end());
  keys.push_back(CharKey('X'));
  ScriptedHost host(keys);
  host.RecordScreens(true);
  const ProgramRun run = RunScripted({DosArg(TestDataPath(kBiblo)), "1"}, host);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const auto& screens = host.screens_at_keys();
  ASSERT_EQ(screens.size(), std::size(steps) + 1);
  const ScreenSnapshot& listed = screens[0];
  for (size_t k = 0; k < std::size(steps); ++k) {
    const Step& step = steps[k];
    const ScreenSnapshot& s = screens[k + 1];
    // Row 1 under the status word, rows 2 to 24 whole; row 25 is the menu line.
    EXPECT_EQ(RowBytes(s, 1).substr(0, 69), ExpectedRow(lines, step.top, 1).substr(0, 69)) << step.name;
    for (int r = 2; r <= 24; ++r) {
      EXPECT_EQ(RowBytes(s, r), ExpectedRow(lines, step.top, r)) << step.name << " row " << r;
      // In the console's colours, as the listing wrote them.
      EXPECT_EQ(s.Attribute(r, 1), listed.Attribute(r, 1)) << step.name << " row " << r;
    }
    EXPECT_EQ(s.Text(1, 70, 7), "Ativo  ") << step.name;
    EXPECT_EQ(s.Text(25, 1, 61), listed.Text(25, 1, 61)) << step.name;
    EXPECT_EQ(s.Text(25, 64, 17), listed.Text(25, 64, 17)) << step.name;
    // The marks: above when not at the top, below when not at the bottom, none at the bottom.
    const bool at_bottom = step.top == bottom;
    EXPECT_EQ(s.Char(25, 62), !at_bottom && step.top > 0 ? 0x1E : ' ') << step.name;
    EXPECT_EQ(s.Char(25, 63), at_bottom ? ' ' : 0x1F) << step.name;
    if (at_bottom) {
      EXPECT_EQ(WholeScreen(s), WholeScreen(listed)) << step.name;
    }
  }
  // Home shows the MFN line on row 1.
  EXPECT_EQ(screens[1].Text(1, 1, 8), "MFN : 1.");
  EXPECT_NE(listed.Text(1, 1, 8), "MFN : 1.");
}

// PgUp and PgDn move the view by one screen of 24 rows wherever it stands, not only near the
// ends: on a record of 100 rows, from tops of 24 and more, each step is 24 rows until an end.
TEST(RecordView, PageKeysStepByAScreenInTheMiddleOfATallRecord) {
  TempDir dir;
  IsisFixture fx;
  std::vector<FieldSpec> fields;
  for (int i = 0; i < 100; ++i) fields.push_back({.tag = static_cast<int16_t>(100 + i), .text = "linha " + std::to_string(i)});
  AddRecord(fx, RecordSpec{.mfn = 1, .fields = fields});
  const std::string base = WriteFixture(fx, dir.path(), "DB");
  const std::vector<std::string> lines = ListedLines(base, 1);
  ASSERT_EQ(lines.size(), 101u);
  const int bottom = static_cast<int>(lines.size()) + 1 - 25;
  struct Step {
    const char* name;
    Script key;
    int top;
  };
  const Step steps[] = {
      {"Home", kHome, 0},          {"PgDn", kPgDn, 24},          {"PgDn", kPgDn, 48},
      {"PgUp from 48", kPgUp, 24}, {"PgDn", kPgDn, 48},          {"PgDn", kPgDn, 72},
      {"PgUp from 72", kPgUp, 48}, {"Down", kDown, 49},          {"PgUp from 49", kPgUp, 25},
      {"PgUp from 25", kPgUp, 1},  {"PgUp from 1", kPgUp, 0},    {"End", kEndKey, bottom},
      {"PgUp from the bottom", kPgUp, bottom - 24},
  };
  Script keys;
  for (const Step& step : steps) keys.insert(keys.end(), step.key.begin(), step.key.end());
  keys.push_back(CharKey('X'));
  ScriptedHost host(keys);
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({DosArg(base), "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  ASSERT_EQ(screens.size(), std::size(steps) + 1);
  for (size_t k = 0; k < std::size(steps); ++k) {
    for (int r = 2; r <= 24; ++r) {
      EXPECT_EQ(RowBytes(screens[k + 1], r), ExpectedRow(lines, steps[k].top, r)) << steps[k].name << " row " << r;
    }
  }
}

// A record that fits on the screen has nothing to scroll: every scrolling key leaves the
// specified screen as it was, without a mark.
TEST(RecordView, AShortRecordDoesNotMove) {
  TempDir dir;
  const std::string db = NumberedDatabase(dir, 3);
  ScriptedHost host(Keys({kHome, kUp, kPgUp, kDown, kPgDn, kEndKey, Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({db, "2"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  ASSERT_EQ(screens.size(), 7u);
  for (size_t k = 1; k < screens.size(); ++k) EXPECT_EQ(WholeScreen(screens[k]), WholeScreen(screens[0])) << k;
}

// Rows that contain the console's control bytes and lines that wrap at column 80 scroll back
// exactly as the console wrote them: the kept rows are the console's own.
TEST(RecordView, RowsComeBackAsTheConsoleWroteThem) {
  TempDir dir;
  IsisFixture fx;
  std::vector<FieldSpec> fields;
  // A six-character tag makes an 80-character first line, which wraps into an empty row.
  fields.push_back({.tag = -12345, .text = std::string(72, 'w')});
  for (int i = 0; i < 30; ++i) fields.push_back({.tag = static_cast<int16_t>(100 + i), .text = "linha " + std::to_string(i)});
  fields.push_back({.tag = 7, .text = "antes\r\ndepois\bX"});
  for (int i = 0; i < 10; ++i) fields.push_back({.tag = static_cast<int16_t>(200 + i), .text = "fim " + std::to_string(i)});
  AddRecord(fx, RecordSpec{.mfn = 1, .fields = fields});
  const std::string db = DosArg(WriteFixture(fx, dir.path(), "DB"));
  // Every view from the top down, one row at a time, against the same views built from the
  // screen the bottom shows and the rows above it seen at Home.
  Script keys = kHome;
  for (int i = 0; i < 40; ++i) keys.insert(keys.end(), kDown.begin(), kDown.end());
  keys.push_back(CharKey('X'));
  ScriptedHost host(keys);
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({db, "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  const ScreenSnapshot& listed = screens[0];
  const ScreenSnapshot& home = screens[1];
  EXPECT_EQ(home.Text(1, 1, 8), "MFN : 1.");
  EXPECT_EQ(RowBytes(home, 2), "  -12345: " + std::string(70, 'w'));
  EXPECT_EQ(RowBytes(home, 3), PadBytes(""));  // the wrap, then the line end
  EXPECT_EQ(RowBytes(home, 4), PadBytes("      ww."));
  // Down steps until the view stops: then it is the listed screen itself.
  size_t k = 2;
  while (k < screens.size() && WholeScreen(screens[k]) != WholeScreen(listed)) {
    // Each step moves every row up by one.
    for (int r = 1; r < 24; ++r) {
      if (r == 1) continue;  // under the status word
      EXPECT_EQ(RowBytes(screens[k], r), RowBytes(screens[k - 1], r + 1)) << k << " row " << r;
    }
    ++k;
  }
  ASSERT_LT(k, screens.size()) << "never came back to the listed screen";
  // The control bytes acted in the listing: "depois" on the row after "antes", its "s"
  // overwritten by the X after the backspace.
  bool seen = false;
  for (const ScreenSnapshot* s : {&listed, &home}) {
    for (int r = 1; r <= 24; ++r) {
      if (RowBytes(*s, r).rfind("depoiX.", 0) == 0) seen = true;
    }
  }
  EXPECT_TRUE(seen);
}

}  // namespace

namespace {

// A record whose fields are nearly all line feeds, as many as the field table holds: some
// 8,000 rows, every one kept. Home shows the MFN line, End the listed screen, and a match in
// the last field is marked on its row.
TEST(RecordView, TheTallestRecordTheReaderCanHoldIsKeptWhole) {
  TempDir dir;
  IsisFixture fx;
  AddRecord(fx, RecordSpec{.mfn = 1, .fields = {{.tag = 1, .text = "curto"}}});
  RecordSpec tall{.mfn = 2};
  for (int i = 0; i < 190; ++i) tall.fields.push_back({.tag = static_cast<int16_t>(100 + i), .text = std::string(41, '\n') + "x"});
  tall.fields.push_back({.tag = 999, .text = "Capitu"});
  AddRecord(fx, tall);
  const std::string db = DosArg(WriteFixture(fx, dir.path(), "DB"));
  ScriptedHost host(Keys({Typed("/"), Typed("capitu\r"), kHome, kEndKey, Typed("X")}));
  host.RecordScreens(true);
  ASSERT_EQ(RunScripted({db, "1"}, host).exit_code, 0);
  const auto& screens = host.screens_at_keys();
  ASSERT_EQ(screens.size(), 1u + 8u + 2u);
  const ScreenSnapshot& found = screens[8];
  EXPECT_EQ(found.Text(25, 65, 4), "2/2 ");
  bool marked = false;
  for (int r = 1; r <= 24; ++r) {
    const size_t at = RowBytes(found, r).find("Capitu");
    if (at != std::string::npos) marked = found.Attribute(r, static_cast<int>(at) + 1) == found.Attribute(25, 65);
  }
  EXPECT_TRUE(marked);
  const ScreenSnapshot& home = screens[9];
  EXPECT_EQ(home.Text(1, 1, 8), "MFN : 2.");
  EXPECT_EQ(home.Char(25, 62), ' ');
  EXPECT_EQ(home.Char(25, 63), 0x1F);
  EXPECT_EQ(KeptRowCount(), 1 + 190 * 42 + 1 + 1);  // the MFN line, 42 rows a field, Capitu, the empty last
}

// The store itself: rows in the order written; once full, the oldest make room.
TEST(RowStore, KeepsTheLastRowsInOrder) {
  static RowStore store;
  ClearRows(store);
  uint8_t row[kRowBytes];
  for (int32_t i = 0; i < kRowStoreRows + 5; ++i) {
    std::memset(row, i % 251, sizeof row);
    KeepRow(store, row);
  }
  EXPECT_EQ(store.count, kRowStoreRows);
  EXPECT_EQ(store.dropped, 5);
  EXPECT_EQ(KeptRow(store, 0)[0], 5 % 251);
  EXPECT_EQ(KeptRow(store, kRowStoreRows - 1)[159], (kRowStoreRows + 4) % 251);
  EXPECT_EQ(KeptRow(store, kRowStoreRows), nullptr);
  EXPECT_EQ(KeptRow(store, -1), nullptr);
}

}  // namespace
