// Reading and listing records allocates nothing: the global allocation functions of this test
// program count while every record of a real database is read and listed on the console.
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "isis/record_reader.h"
#include "platform/scripted_host.h"
#include "present/record_display.h"
#include "screen/console.h"
#include "support/temp_dir.h"

namespace {

bool g_counting = false;
long g_allocations = 0;

}  // namespace

// Not inlined, so that the compiler does not pair a caller's new with free() and warn.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
  g_counting = true;
  for (int32_t mfn = 1; mfn < NextMfn(db); ++mfn) {
    ReadRecord(mfn, false, db);
    ShowRecord(db);
  }
  g_counting = false;
  EXPECT_EQ(RecordListings(), NextMfn(db) - 1);
  EXPECT_GT(host.plain_text().size(), 10000u);  // the records really were listed
  EXPECT_EQ(g_allocations, 0);
  CloseDatabase(db);
}

}  // namespace
