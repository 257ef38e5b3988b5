// The listing cut between UTF-8 characters: pieces of 70 cells, wide characters two cells,
// combining marks none, ill-formed bytes one each, and the group's 255 bytes (or the reader's
// cut of a longer field) never ending inside a character. Plain ASCII is cut as the PC cuts it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charset/utf8.h"
#include "isis/record_reader.h"
#include "present/record_lines.h"
#include "support/isis_writer.h"
#include "support/temp_dir.h"

namespace {

struct LineSink {
  std::vector<std::string> lines{std::string()};
  void Write(const ShortText& t) { lines.back() += ToString(t); }
  void Write(std::string_view t) { lines.back() += t; }
  void LineEnd() { lines.emplace_back(); }
};

class CharacterCutTest : public ::testing::Test {
 protected:
  std::vector<std::string> Lines(const std::vector<FieldSpec>& fields, TextCut cut) {
    IsisFixture fx;
    AddRecord(fx, RecordSpec{.mfn = 1, .fields = fields});
    WriteFixture(fx, dir_.path(), "CUT");
    DatabaseHandle db{};
    ResetDatabaseHandle(db);
    OpenDatabase(MakeText(dir_.path() + "\\"), MakeText("CUT"), db);
    ReadRecord(1, false, db);
    LineSink sink;
    ListRecordLines(db, sink, cut);
    CloseDatabase(db);
    sink.lines.pop_back();
    sink.lines.erase(sink.lines.begin());  // the MFN line
    return sink.lines;
  }
  TempDir dir_;
};

std::string Times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

bool WellFormed(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const Utf8Char c = DecodeUtf8(reinterpret_cast<const uint8_t*>(s.data()) + i, s.size() - i);
    if (!c.well_formed) return false;
    i += c.length;
  }
  return true;
}

const std::string kEthiopic = "\xE1\x88\xB0";  // U+1230, one cell
const std::string kWide = "\xE4\xB8\xAD";      // U+4E2D, two cells
const std::string kAcute = "\xCC\x81";         // U+0301, combining
const std::string six(6, ' ');

TEST_F(CharacterCutTest, PiecesAreSeventyCellsOfWholeCharacters) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"80 Ethiopic", Times(kEthiopic, 80),
       {"  10: " + Times(kEthiopic, 70), six + Times(kEthiopic, 10) + "."}},
      {"69 Ethiopic", Times(kEthiopic, 69), {"  10: " + Times(kEthiopic, 69) + "."}},
      {"70 Ethiopic, then the end line", Times(kEthiopic, 70), {"  10: " + Times(kEthiopic, 70), six + "."}},
      {"wide: 35 to a piece", Times(kWide, 40), {"  10: " + Times(kWide, 35), six + Times(kWide, 5) + "."}},
      {"a wide one that would pass 70 starts the next piece", "a" + Times(kWide, 35),
       {"  10: a" + Times(kWide, 34), six + kWide + "."}},
      {"marks take no cell", Times("O" + kAcute, 71), {"  10: " + Times("O" + kAcute, 70), six + "O" + kAcute + "."}},
      {"ill-formed bytes one cell each", std::string(75, '\xFF'),
       {"  10: " + std::string(70, '\xFF'), six + std::string(5, '\xFF') + "."}},
      // Runs of ASCII against what ends them, at every distance from a word of eight bytes.
      {"a mark after 70 ASCII joins the piece", std::string(70, 'a') + kAcute + "b",
       {"  10: " + std::string(70, 'a') + kAcute, six + "b."}},
      {"an accented letter in the 70th cell", std::string(69, 'a') + "\xC3\xA9" + "bc",
       {"  10: " + std::string(69, 'a') + "\xC3\xA9", six + "bc."}},
      {"a wide one after 69 ASCII", std::string(69, 'a') + kWide, {"  10: " + std::string(69, 'a'), six + kWide + "."}},
      {"a wide one after 68 ASCII", std::string(68, 'a') + kWide + "z",
       {"  10: " + std::string(68, 'a') + kWide, six + "z."}},
      {"controls and ill-formed bytes inside runs", std::string(13, 'a') + "\x01\xFF" + std::string(60, 'b') + "\x7F",
       {"  10: " + std::string(13, 'a') + "\x01\xFF" + std::string(55, 'b'), six + std::string(5, 'b') + "\x7F."}},
      {"stray continuation bytes one cell each, a sequence whole", std::string(67, '\xA9') + "a\xC3\xA9\xA9" + "bc",
       {"  10: " + std::string(67, '\xA9') + "a\xC3\xA9\xA9", six + "bc."}},
      {"a lead byte cut off by a continuation byte", std::string(66, 'a') + "\xE1\x88" + "xyz",
       {"  10: " + std::string(66, 'a') + "\xE1\x88" + "xy", six + "z."}},
      {"marks between runs", Times("abcdefg" + kAcute, 10) + "x",
       {"  10: " + Times("abcdefg" + kAcute, 10), six + "x."}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines({{.tag = 10, .text = c.text}}, TextCut::kUtf8), c.lines) << c.what;
  }
}

// A character of two bytes at every place of a text of one cell a character: each piece is 70
// cells wherever the sequence falls, the first bytes, the last, or just past them.
TEST_F(CharacterCutTest, ASequenceAnywhereInAPlainPiece) {
  const std::string e_acute = "\xC3\xA9";
  for (size_t at = 0; at <= 72; ++at) {
    std::string text = std::string(at, 'a') + e_acute + std::string(80 - at, 'b');
    // 81 characters of a cell each: 70 in the first piece.
    std::string first, rest;
    size_t cells = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const size_t n = i == at ? 2 : 1;
      (cells < 70 ? first : rest) += text.substr(i, n);
      ++cells;
      i += n - 1;
    }
    EXPECT_EQ(Lines({{.tag = 10, .text = text}}, TextCut::kUtf8),
              (std::vector<std::string>{"  10: " + first, six + rest + "."}))
        << at;
  }
}

TEST_F(CharacterCutTest, NoCharacterIsCutInTwo) {
  // 1 + 84 × 3 = 253 bytes fit; the 85th character would end at 256.
  const std::vector<std::string> lines = Lines({{.tag = 10, .text = "a" + Times(kEthiopic, 90)}}, TextCut::kUtf8);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "  10: a" + Times(kEthiopic, 69));
  // The group lost the field's end: it ends with the mark of a cut, not the "." of a whole text.
  const std::string cut_mark(1, static_cast<char>(kCutMark));
  EXPECT_EQ(lines[1], six + Times(kEthiopic, 15) + cut_mark);
  for (const std::string& line : lines) EXPECT_TRUE(WellFormed(line)) << line;

  // Joined fields: the second field's second character no longer fits after "; ".
  const std::vector<std::string> joined =
      Lines({{.tag = 10, .text = std::string(250, 'x')}, {.tag = 10, .text = kEthiopic + kEthiopic}}, TextCut::kUtf8);
  ASSERT_EQ(joined.size(), 4u);
  EXPECT_EQ(joined[3], six + std::string(40, 'x') + "; " + kEthiopic + cut_mark);

  // The byte cut of the PC would end this group inside the 85th character.
  const std::vector<std::string> bytes = Lines({{.tag = 10, .text = "a" + Times(kEthiopic, 90)}}, TextCut::kBytes);
  EXPECT_FALSE(WellFormed(bytes.back().substr(6)));
}

TEST_F(CharacterCutTest, AsciiIsCutAsThePcCutsIt) {
  for (int length : {0, 1, 69, 70, 71, 140, 141, 210, 255, 300}) {
    const std::vector<FieldSpec> fields{{.tag = 245, .text = std::string(static_cast<size_t>(length), 'q')},
                                        {.tag = 245, .text = "r"},
                                        {.tag = -5, .text = "x"}};
    EXPECT_EQ(Lines(fields, TextCut::kUtf8), Lines(fields, TextCut::kBytes)) << length;
  }
}

}  // namespace
