#include "text/number_conversion.h"

namespace {

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int32_t Fail(int position, uint16_t* code) {
  *code = static_cast<uint16_t>(position);
  return 0;
}

}  // namespace

int32_t ConvertNumber(const ShortText& text, uint16_t* code) {
  const int n = text.length;
  int i = 1;
  while (i <= n && text[i] == ' ') ++i;
  bool negative = false;
  if (i <= n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint64_t magnitude = 0;
  if (i <= n && text[i] == '$') {
    ++i;
    if (i > n) return Fail(i, code);
    for (; i <= n; ++i) {
      const int digit = HexDigit(text[i]);
      if (digit < 0) return Fail(i, code);
      magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
      if (magnitude > 0xFFFFFFFFull) return Fail(i, code);
    }
    const uint32_t pattern = static_cast<uint32_t>(negative ? (0x100000000ull - magnitude) & 0xFFFFFFFFull : magnitude);
    *code = 0;
    return static_cast<int32_t>(pattern);
  }
  if (i > n) return Fail(i, code);
  const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  for (; i <= n; ++i) {
    const uint8_t c = text[i];
    if (c < '0' || c > '9') return Fail(i, code);
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) return Fail(i, code);
  }
  *code = 0;
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
}
