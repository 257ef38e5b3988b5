// The record listing: its lines as a table over text lengths, joins and tags, and what the
// console makes of them on the screen (wrapping, scrolling, control bytes).
#include "present/record_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "isis/record_reader.h"
#include "present/record_lines.h"
#include "platform/scripted_host.h"
#include "screen/console.h"
#include "support/isis_writer.h"
#include "support/temp_dir.h"

namespace {

struct LineSink {
  std::vector<std::string> lines{std::string()};
  void Write(const ShortText& t) { lines.back() += ToString(t); }
  void Write(std::string_view t) { lines.back() += t; }
  void LineEnd() { lines.emplace_back(); }
};

// Opens a one-record database holding `fields` as MFN 8 and reads it.
class ListingTest : public ::testing::Test {
 protected:
  void Load(const std::vector<FieldSpec>& fields, int16_t leader_status = 0) {
    IsisFixture fx;
    for (int m = 1; m < 8; ++m) SetPointer(fx, m, 0);
    AddRecord(fx, RecordSpec{.mfn = 8, .fields = fields, .leader_status = leader_status});
    const std::string base = WriteFixture(fx, dir_.path(), "LST");
    ResetDatabaseHandle(db_);
    OpenDatabase(MakeText(dir_.path() + "\\"), MakeText("LST"), db_);
    ReadRecord(8, false, db_);
  }
  std::vector<std::string> Lines() {
    LineSink sink;
    ListRecordLines(db_, sink);
    sink.lines.pop_back();  // nothing follows the last line end
    return sink.lines;
  }
  void TearDown() override { CloseDatabase(db_); }

  TempDir dir_;
  DatabaseHandle db_{};
};

std::string Chars(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += static_cast<char>('A' + (i - 1) % 26);
  return s;
}

const std::string kCut(1, static_cast<char>(kCutMark));

TEST_F(ListingTest, PiecesOfSeventyAndTheEndMark) {
  const std::string six(6, ' ');
  struct Case {
    int length;
    std::vector<std::string> lines;
  } cases[] = {
      {0, {"  10: ."}},
      {69, {"  10: " + Chars(1, 69) + "."}},
      {70, {"  10: " + Chars(1, 70), six + "."}},
      {71, {"  10: " + Chars(1, 70), six + Chars(71, 71) + "."}},
      {139, {"  10: " + Chars(1, 70), six + Chars(71, 139) + "."}},
      {140, {"  10: " + Chars(1, 70), six + Chars(71, 140), six + "."}},
      {141, {"  10: " + Chars(1, 70), six + Chars(71, 140), six + Chars(141, 141) + "."}},
      {209, {"  10: " + Chars(1, 70), six + Chars(71, 140), six + Chars(141, 209) + "."}},
      {210, {"  10: " + Chars(1, 70), six + Chars(71, 140), six + Chars(141, 210), six + "."}},
      {211, {"  10: " + Chars(1, 70), six + Chars(71, 140), six + Chars(141, 210), six + Chars(211, 211) + "."}},
      {255, {"  10: " + Chars(1, 70), six + Chars(71, 140), six + Chars(141, 210), six + Chars(211, 255) + "."}},
      // Longer than the table hands out: the group ends with the mark of the cut.
      {256, {"  10: " + Chars(1, 70), six + Chars(71, 140), six + Chars(141, 210), six + Chars(211, 255) + kCut}},
      {300, {"  10: " + Chars(1, 70), six + Chars(71, 140), six + Chars(141, 210), six + Chars(211, 255) + kCut}},
  };
  for (const Case& c : cases) {
    Load({{.tag = 10, .text = Chars(1, c.length)}});
    std::vector<std::string> expected{"MFN : 8."};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(Lines(), expected) << "L = " << c.length;
    CloseDatabase(db_);
  }
}

TEST_F(ListingTest, NeighbouringTagsJoinAndGroupsAreCutAt255) {
  struct Case {
    const char* name;
    std::vector<FieldSpec> fields;
    std::vector<std::string> lines;
  } cases[] = {
      {"two joined", {{.tag = 10, .text = "a"}, {.tag = 10, .text = "b"}}, {"  10: a; b."}},
      {"end mark after a full stop", {{.tag = 24, .text = "Rio."}}, {"  24: Rio.."}},
      {"10 20 10", {{.tag = 10, .text = "a"}, {.tag = 20, .text = "b"}, {.tag = 10, .text = "c"}},
       {"  10: a.", "  20: b.", "  10: c."}},
      {"empty field joined", {{.tag = 10, .text = "a"}, {.tag = 10, .text = ""}}, {"  10: a; ."}},
      {"tag 0 and a negative tag", {{.tag = 0, .text = "z"}, {.tag = -5, .text = "x"}}, {"  0: z.", "  -5: x."}},
  };
  for (const auto& c : cases) {
    Load(c.fields);
    std::vector<std::string> expected{"MFN : 8."};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(Lines(), expected) << c.name;
    CloseDatabase(db_);
  }
  // 200 + "; " + 100 bytes: the group keeps its first 255 bytes, the rest is lost, and its end
  // says so. A group that fills the 255 bytes exactly is whole and ends with ".".
  struct Cut {
    size_t second;
    std::string end;
  };
  for (const Cut& c : {Cut{100, kCut}, Cut{53, "."}, Cut{54, kCut}}) {
    CloseDatabase(db_);
    Load({{.tag = 7, .text = std::string(200, 'p')}, {.tag = 7, .text = std::string(c.second, 'q')}});
    const std::string group = std::string(200, 'p') + "; " + std::string(std::min<size_t>(c.second, 53), 'q');
    EXPECT_EQ(Lines(), (std::vector<std::string>{"MFN : 8.", "  7: " + group.substr(0, 70),
                                                 "      " + group.substr(70, 70), "      " + group.substr(140, 70),
                                                 "      " + group.substr(210) + c.end}))
        << c.second;
  }
  // A group full at 255 bytes, then a joined empty field: its "; " is lost too.
  CloseDatabase(db_);
  Load({{.tag = 7, .text = std::string(255, 'p')}, {.tag = 7, .text = ""}});
  EXPECT_EQ(Lines().back(), "      " + std::string(45, 'p') + kCut);
}

class ScreenListingTest : public ListingTest {
 protected:
  void SetUp() override {
    SetCurrentHost(&host_);
    host_.StartMachine(Pc());
    ConsoleStartup();
  }
  ScriptedHost host_;
};

TEST_F(ScreenListingTest, StatusTwoAndThreeLeaveAClearedScreen) {
  Load({{.tag = 1, .text = "x"}});
  ReadRecord(3, false, db_);  // pointer 0: absent
  ShowRecord(db_);
  const ScreenSnapshot s = TakeSnapshot(Pc());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.Row(r), std::string(80, ' ')) << r;
}

TEST_F(ScreenListingTest, DeletedRecordIsListedAndLongRecordsScroll) {
  std::vector<FieldSpec> fields;
  for (int i = 1; i <= 30; ++i) fields.push_back({.tag = static_cast<int16_t>(i), .text = "f" + std::to_string(i)});
  Load(fields, 1);
  ShowRecord(db_);
  const ScreenSnapshot s = TakeSnapshot(Pc());
  // 31 lines and a final line end: the first seven rows scrolled away, row 25 is blank.
  EXPECT_EQ(s.Text(1, 1, 9), "  7: f7. ");
  EXPECT_EQ(s.Text(24, 1, 10), "  30: f30.");
  EXPECT_EQ(s.Row(25), std::string(80, ' '));
}

TEST_F(ScreenListingTest, SixCharacterTagFillsEightyColumnsAndAddsAnEmptyRow) {
  Load({{.tag = -10000, .text = Chars(1, 70)}});
  ShowRecord(db_);
  const ScreenSnapshot s = TakeSnapshot(Pc());
  EXPECT_EQ(s.Row(2), "  -10000: " + Chars(1, 70));
  EXPECT_EQ(s.Row(3), std::string(80, ' '));
  EXPECT_EQ(s.Text(4, 1, 7), "      .");
}

TEST_F(ScreenListingTest, ControlBytesActOnTheConsole) {
  Load({{.tag = 1, .text = std::string("ab\bc\x07z\rY\nq")}});
  ShowRecord(db_);
  const ScreenSnapshot s = TakeSnapshot(Pc());
  EXPECT_EQ(host_.bells(), 1);
  EXPECT_EQ(s.Text(2, 1, 9), "Y 1: acz ");  // CR went back to column 1 of the row
  EXPECT_EQ(s.Text(3, 1, 4), " q. ");  // LF went one row down and kept the column
}

}  // namespace
