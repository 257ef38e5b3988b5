// Keeping a record's rows, scrolling over them, marking a match and searching the whole
// database allocate nothing: the global allocation functions of this test program count
// while they run.
#include <gtest/gtest.h>

#include "app/format_view.h"
#include "app/program.h"
#include "app/record_view.h"
#include "app/search.h"
#include "isis/record_reader.h"
#include "platform/pc_keys.h"
#include "platform/scripted_host.h"
#include "support/counting_allocator.h"
#include "support/temp_dir.h"

namespace {

TEST(ViewAllocation, ScrollingMarkingAndSearchingAllocateNothing) {
  ScriptedHost host;
  SetCurrentHost(&host);
  host.StartMachine(Pc());
  StartDrawingModules(ColourSource::kBuiltIn);
  static DatabaseHandle db;
  ResetDatabaseHandle(db);
  OpenDatabase(MakeText(TestDataPath("abcd/biblo") + "/"), MakeText("biblo"), db);
  int32_t tall = 0;
  g_allocations = 0;
  g_count_allocations = true;
  for (int32_t mfn = 1; mfn < NextMfn(db); ++mfn) {
    ReadRecord(mfn, false, db);
    ShowAndKeepRecord(db);
    if (ViewBottom() > 0) ++tall;
    for (int32_t top = ViewBottom(); top >= 0; --top) {
      MoveView(top);
      DrawView();
      DrawViewMarks();
    }
    if (FieldCount(db) > 0) MarkFieldBytes(db, FieldCount(db), 0, 2);
    DrawView();
  }
  LastSearch search{};
  search.kind = SearchKind::kText;
  search.text = MakeText("texto que nenhum registro tem");
  const SearchOutcome outcome = SearchForward(db, 1, search);
  g_count_allocations = false;
  EXPECT_EQ(outcome, SearchOutcome::kNotFound);
  EXPECT_EQ(RecordsSearched(), NextMfn(db) - 1);
  EXPECT_GT(tall, 100);  // the records really were scrolled
  EXPECT_EQ(g_allocations, 0);
  CloseDatabase(db);
}

}  // namespace

namespace {

// The F view, once its buffers have grown over every record: formatting each record through
// the base's own format (HTML shown as text), drawing, scrolling and a search through every
// record allocate nothing.
TEST(ViewAllocation, TheFormatViewAllocatesNothingOnceWarm) {
  ScriptedHost host;
  SetCurrentHost(&host);
  host.StartMachine(Pc());
  StartDrawingModules(ColourSource::kBuiltIn);
  static DatabaseHandle db;
  ResetDatabaseHandle(db);
  OpenDatabase(MakeText(std::string(ZEMPORAL_SOURCE_DIR) + "/tests/data/bases/biblo/data/"), MakeText("biblo"), db);
  ResetFormatView();
  std::string problem;
  ASSERT_TRUE(SetUpFormatView(db, "en", true, "biblo", &problem)) << problem;
  const auto every_record = [&](bool scroll) {
    int32_t tall = 0;
    for (int32_t mfn = 1; mfn < NextMfn(db); ++mfn) {
      ReadRecord(mfn, false, db);
      FormatCurrentRecord(db, mfn);
      DrawFormatView(db, mfn);
      if (FormatViewRowCount() > 24) ++tall;
      if (!scroll) continue;
      for (uint8_t key : {scan::kEnd, scan::kUp, scan::kPgUp, scan::kHome, scan::kDown, scan::kPgDn}) {
        FormatViewScrollKey(key, db, mfn);
      }
    }
    return tall;
  };
  every_record(false);
  LastSearch& search = TheLastSearch();
  search = LastSearch{};
  search.kind = SearchKind::kText;
  search.text = MakeText("texto que nenhum registro tem");
  int32_t mfn = 1;
  ReadRecord(mfn, false, db);
  FormatCurrentRecord(db, mfn);
  FormatViewSearch(db, mfn, false);  // warm too
  g_allocations = 0;
  g_count_allocations = true;
  const int32_t tall = every_record(true);
  ReadRecord(1, false, db);
  FormatCurrentRecord(db, 1);
  const bool moved = FormatViewSearch(db, mfn, false);
  g_count_allocations = false;
  EXPECT_FALSE(moved);
  EXPECT_EQ(mfn, 1);
  EXPECT_GT(tall, 10);  // the records really were scrolled
  EXPECT_EQ(g_allocations, 0);
  LeaveFormatView();
  ResetFormatView();
  CloseDatabase(db);
}

}  // namespace
