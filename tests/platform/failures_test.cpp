#include "platform/failures.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/halt.h"

namespace {

TEST(FailureTable, EveryPlaceIsDistinct) {
  std::set<uint32_t> seen;
  for (uint32_t place : kEveryErrorPlace) EXPECT_TRUE(seen.insert(place).second) << std::hex << place;
}

// The report shows a place as segment:offset; two places that print alike would be as bad as
// two that are equal.
TEST(FailureTable, EveryPlacePrintsDistinctly) {
  std::set<std::string> seen;
  for (uint32_t place : kEveryErrorPlace) {
    const std::string report = RunTimeErrorReport(RunTimeError{1, place, {}});
    EXPECT_TRUE(seen.insert(report).second) << report;
  }
}

}  // namespace
