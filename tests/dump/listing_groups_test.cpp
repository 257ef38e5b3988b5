// The export's listing of fields read in place, joined groups above all (copied in blocks, cut
// at 255 bytes, between bytes or between UTF-8 characters), is the browser's listing of the same
// record from its field table, line for line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump_test_util.h"
#include "isis/record_reader.h"
#include "present/record_lines.h"
#include "support/isis_writer.h"

namespace {

struct TextSink {
  std::string text;
  void Write(const ShortText& t) { text += ToString(t); }
  void Write(std::string_view t) { text += t; }
  void LineEnd() { text += '\n'; }
};

// The browser's lines of every record of the base, in the export's shape.
std::string BrowserLines(const std::string& folder, const std::string& name, int32_t records, TextCut cut) {
  DatabaseHandle db{};
  ResetDatabaseHandle(db);
  OpenDatabase(MakeText(folder + "/"), MakeText(name), db);
  std::string text;
  for (int32_t mfn = 1; mfn <= records; ++mfn) {
    ReadRecord(mfn, false, db);
    TextSink sink;
    ListRecordLines(db, sink, cut);
    text += "--- MFN " + std::to_string(mfn) + " ativo\n" + sink.text;
  }
  CloseDatabase(db);
  return text;
}

TEST(ListingGroups, JoinedGroupsAreTheBrowsers) {
  TempDir dir;
  IsisFixture fx;
  const std::string ethiopic = "\xE1\x88\xB0";  // three bytes, one cell
  int32_t mfn = 0;
  // Two or three fields of one tag whose joined text ends before, at and past 255 bytes, with a
  // character of three bytes on every side of the cut, and fields of every length around the
  // blocks of 32 the copy takes.
  for (size_t first : {1u, 31u, 32u, 33u, 64u, 100u, 200u, 250u, 251u, 252u, 253u, 254u, 255u, 256u, 300u}) {
    for (const std::string& second : {std::string("y"), ethiopic + ethiopic, std::string(40, 'z') + ethiopic}) {
      std::string text;
      while (text.size() < first) text += text.size() % 7 == 3 ? ethiopic : std::string("x");
      AddRecord(fx, {.mfn = ++mfn, .fields = {{.tag = 70, .text = text}, {.tag = 70, .text = second},
                                              {.tag = 70, .text = "w"}, {.tag = 71, .text = second}}});
    }
  }
  const std::string db = WriteFixture(fx, dir.path(), "JOIN");
  EXPECT_EQ(RunDumpInProcess({"-e", "raw", db}).out, BrowserLines(dir.path(), "JOIN", mfn, TextCut::kBytes));
  // The UTF-8 listing writes the cut mark as its glyph; the texts are well-formed and hold no
  // other control byte.
  std::string utf8 = RunDumpInProcess({"-e", "utf8", db}).out;
  for (size_t at = utf8.find("\u25BA"); at != std::string::npos; at = utf8.find("\u25BA", at)) {
    utf8.replace(at, 3, std::string(1, static_cast<char>(kCutMark)));
  }
  EXPECT_EQ(utf8, BrowserLines(dir.path(), "JOIN", mfn, TextCut::kUtf8));
}

// Fields alone in their groups, which the export lists in a loop of its own unless they are
// long, cut or of a tag past four digits: every length around the blocks of 16 and 32 and the
// piece of 70, and every edge of that loop's choice, with an accented letter and a control byte
// at either end of a block.
TEST(ListingGroups, LoneFieldsAreTheBrowsers) {
  TempDir dir;
  IsisFixture fx;
  int32_t mfn = 0;
  // Short fields that the table's 8000 bytes cut, one to 50 bytes and one to none at all; first,
  // so that the records after it fill its blocks and it is read in place.
  const std::string long_text(2650, 'l');
  AddRecord(fx, {.mfn = ++mfn, .fields = {{.tag = 5, .text = long_text}, {.tag = 1, .text = "b"},
                                          {.tag = 5, .text = long_text}, {.tag = 1, .text = "b"},
                                          {.tag = 5, .text = long_text.substr(2)}, {.tag = 6, .text = std::string(60, 'm')},
                                          {.tag = 7, .text = "c"}}});
  for (int16_t tag : {int16_t{0}, int16_t{7}, int16_t{999}, int16_t{9999}, int16_t{10000}, int16_t{32767}}) {
    std::vector<FieldSpec> fields;
    for (size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 69u, 70u, 71u, 140u, 255u, 256u, 400u}) {
      std::string text;
      while (text.size() < length) text += text.size() % 16 == 15 ? "\x82" : text.size() % 11 == 0 ? "\x01" : "a";
      text.resize(length);
      fields.push_back({.tag = tag, .text = text});
      fields.push_back({.tag = 1, .text = "b"});  // keeps the next one alone
    }
    // Long fields with a character of two bytes at the end of a piece's 70 cells, and of three
    // bytes across it: cut between characters, their pieces are no longer pieces of bytes.
    fields.push_back({.tag = tag, .text = std::string(68, 'c') + "\xC3\xA9" + std::string(30, 'd')});
    fields.push_back({.tag = 1, .text = "b"});
    fields.push_back({.tag = tag, .text = std::string(69, 'e') + "\xE1\x88\xB0" + std::string(70, 'f')});
    AddRecord(fx, {.mfn = ++mfn, .fields = fields});
  }
  const std::string db = WriteFixture(fx, dir.path(), "LONE");
  EXPECT_EQ(RunDumpInProcess({"-e", "raw", db}).out, BrowserLines(dir.path(), "LONE", mfn, TextCut::kBytes));
  std::string utf8 = RunDumpInProcess({"-e", "utf8", db}).out;
  // The UTF-8 listing writes the control byte and the cut mark as their glyphs, and the byte
  // 82h, which begins no sequence, as U+FFFD.
  for (const auto& [glyph, byte] : {std::pair<std::string, char>{"\u263A", '\x01'}, {"\u25BA", static_cast<char>(kCutMark)},
                                    {"\uFFFD", '\x82'}}) {
    for (size_t at = utf8.find(glyph); at != std::string::npos; at = utf8.find(glyph, at)) utf8.replace(at, 3, 1, byte);
  }
  EXPECT_EQ(utf8, BrowserLines(dir.path(), "LONE", mfn, TextCut::kUtf8));
}

}  // namespace
