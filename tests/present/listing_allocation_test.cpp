// Reading and listing records allocates nothing: the global allocation functions of this test
// program count while every record of a real database is read and listed on the console.
#include <gtest/gtest.h>

#include "isis/record_reader.h"
#include "platform/scripted_host.h"
#include "present/record_display.h"
#include "screen/console.h"
#include "support/counting_allocator.h"
#include "support/temp_dir.h"

namespace {

TEST(ListingAllocation, ReadingAndListingEveryRecordAllocatesNothing) {
  ScriptedHost host;  // its transcript has room reserved up front
  SetCurrentHost(&host);
  host.StartMachine(Pc());
  ConsoleStartup();
  static DatabaseHandle db;
  ResetDatabaseHandle(db);
  OpenDatabase(MakeText(TestDataPath("abcd/marc") + "\\"), MakeText("marc"), db);
  ResetRecordListings();
  g_allocations = 0;
  g_count_allocations = true;
  for (int32_t mfn = 1; mfn < NextMfn(db); ++mfn) {
    ReadRecord(mfn, false, db);
    ShowRecord(db);
  }
  g_count_allocations = false;
  EXPECT_EQ(RecordListings(), NextMfn(db) - 1);
  EXPECT_GT(host.plain_text().size(), 10000u);  // the records really were listed
  EXPECT_EQ(g_allocations, 0);
  CloseDatabase(db);
}

}  // namespace
