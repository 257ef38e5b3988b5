// Numbers as rows of a fixed size, made once by the compiler, for the writers that put a number
// in every field: each is one copy instead of a division a digit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dump/output_buffer.h"

// A tag of up to four digits (0 to 9999) between two bytes before it and two after, in a row of
// eight bytes: one move for the text that starts each field (the listing's "  tag: ", JSON
// Lines' ",[tag,\""). `length` is what of the row counts.
struct TagRows {
  char text[10000][8];
  uint8_t length[10000];
};
constexpr TagRows MakeTagRows(const char (&before)[3], const char (&after)[3]) {
  TagRows rows{};
  for (int tag = 0; tag < 10000; ++tag) {
    const int digits = tag < 10 ? 1 : tag < 100 ? 2 : tag < 1000 ? 3 : 4;
    char* row = rows.text[tag];
    row[0] = before[0];
    row[1] = before[1];
    int rest = tag;
    for (int k = digits - 1; k >= 0; --k, rest /= 10) row[2 + k] = static_cast<char>('0' + rest % 10);
    row[2 + digits] = after[0];
    row[3 + digits] = after[1];
    rows.length[tag] = static_cast<uint8_t>(4 + digits);
  }
  return rows;
}

// 0 to 9999 in four digits: an ISO 2709 directory entry's length and the lower places of its
// start.
struct FourDigitTexts {
  char text[10000][4];
};
constexpr FourDigitTexts MakeFourDigitTexts() {
  FourDigitTexts texts{};
  for (int n = 0; n < 10000; ++n) {
    int rest = n;
    for (int k = 3; k >= 0; --k, rest /= 10) texts.text[n][k] = static_cast<char>('0' + rest % 10);
  }
  return texts;
}
inline constexpr FourDigitTexts kFourDigits = MakeFourDigitTexts();

// `value` below 100000 in five digits: a leader's record length and base address, an entry's
// start; most are below 10000 (a field's start in most records), which need no division.
inline char* WriteFiveDigits(char* at, size_t value) {
  if (value < 10000) {
    at[0] = '0';
    std::memcpy(at + 1, kFourDigits.text[value], 4);
  } else {
    at[0] = static_cast<char>('0' + value / 10000);
    std::memcpy(at + 1, kFourDigits.text[value % 10000], 4);
  }
  return at + 5;
}

// An ISO 2709 directory entry's twelve bytes: tag (below 1000), length (below 10000) and start
// (below 100000). The tag's row is four bytes, its fourth overwritten by the length.
[[gnu::always_inline]] inline char* WriteDirectoryEntry(char* at, size_t tag, size_t length, size_t start) {
  std::memcpy(at, kSmallNumberTexts.three_places[tag], 4);
  std::memcpy(at + 3, kFourDigits.text[length], 4);
  return WriteFiveDigits(at + 7, start);
}
