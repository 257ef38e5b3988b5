// Numbers as the formats write them: the small ones from the table, the others three digits
// at a time; every width, both signs and the ends of the range, against the C++ library.
#include "dump/output_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

TEST(OutputBuffer, DecimalNumbers) {
  const int64_t values[] = {0,       7,        999,       1000,      1001,       1009,      10000,
                            99999,   100000,   999999,    1000000,   1000001,    2147483647, -1,
                            -999,    -1000,    -1000001,  int64_t{10000000000},  std::numeric_limits<int64_t>::max(),
                            std::numeric_limits<int64_t>::min()};
  for (const int64_t value : values) {
    char text[24 + 4];
    EXPECT_EQ(std::string(text, WriteDecimal(text, value)), std::to_string(value));
  }
  std::string written;
  OutputBuffer out;
  OpenOutputToText(&out, &written);
  for (int64_t value = 990; value < 1000020; value += 997) {
    written.clear();
    PutNumber(out, value);
    FlushOutput(out);
    ASSERT_EQ(written, std::to_string(value));
  }
}

}  // namespace
