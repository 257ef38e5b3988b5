#include "text/number_conversion.h"

#include <gtest/gtest.h>

namespace {

TEST(ConvertNumber, Table) {
  struct Case {
    const char* text;
    int32_t value;
    uint16_t code;
  } cases[] = {
      {"25", 25, 0},
      {"$19", 25, 0},
      {"$1a", 26, 0},
      {"$1A", 26, 0},
      {"-3", -3, 0},
      {"0", 0, 0},
      {"abc", 0, 1},
      {"12abc", 0, 3},
      {"", 0, 1},
      {" 7", 7, 0},
      {"+5", 5, 0},
      {"25 ", 0, 3},
      {"2147483647", 2147483647, 0},
      {"2147483648", 0, 10},
      {"-2147483648", INT32_MIN, 0},
      {"-2147483649", 0, 11},
      {"$7FFFFFFF", 2147483647, 0},
      {"$80000000", INT32_MIN, 0},  // hexadecimal takes any 32-bit pattern
      {"$FFFFFFFF", -1, 0},
      {"$100000000", 0, 10},
      {"-$1A", -26, 0},
      {"-", 0, 2},
      {"$", 0, 2},
      {" ", 0, 2},
      {"1 2", 0, 2},
      {"\t5", 0, 1},
      {"0000000000000000000042", 42, 0},
  };
  for (const Case& c : cases) {
    uint16_t code = 999;
    EXPECT_EQ(ConvertNumber(MakeText(c.text), &code), c.value) << '"' << c.text << '"';
    EXPECT_EQ(code, c.code) << '"' << c.text << '"';
  }
}

}  // namespace
