// Keeping a record's rows, scrolling over them, marking a match and searching the whole
// database allocate nothing: the global allocation functions of this test program count
// while they run.
#include <gtest/gtest.h>

#include "app/program.h"
#include "app/record_view.h"
#include "app/search.h"
#include "isis/record_reader.h"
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
