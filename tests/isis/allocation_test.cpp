// Reading records allocates nothing: the global allocation functions of this test program
// count while a few hundred records are read and their fields taken.
#include <gtest/gtest.h>

#include "isis/record_reader.h"
#include "isis_test_util.h"
#include "support/counting_allocator.h"
#include "support/temp_dir.h"

namespace {

TEST(AllocationTest, ReadingRecordsAllocatesNothing) {
  HandleBox db;
  OpenStem(TestDataPath("abcd/marc/marc"), *db);
  // The counter itself works.
  g_count_allocations = true;
  int* volatile probe = new int(1);  // volatile, so that the allocation is not elided
  delete probe;
  g_count_allocations = false;
  ASSERT_EQ(g_allocations, 1);

  g_allocations = 0;
  long bytes = 0;
  g_count_allocations = true;
  // Forwards, and backwards, where every load seeks; out-of-range MFNs at both ends.
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t k = 0; k <= NextMfn(*db); ++k) {
      ReadRecord(pass == 0 ? k : NextMfn(*db) - k, false, *db);
      for (uint8_t i = 1; i <= FieldCount(*db); ++i) bytes += FieldText(i, *db).length;
    }
  }
  g_count_allocations = false;
  EXPECT_EQ(g_allocations, 0);
  EXPECT_GT(bytes, 100000);
}

}  // namespace
