#include "charset/utf8.h"

size_t Utf8CutBefore(const uint8_t* bytes, size_t count, size_t limit) {
  if (limit >= count) return count;
  // A sequence that crosses `limit` starts at most three bytes before it.
  size_t start = limit >= 3 ? limit - 3 : 0;
  size_t at = start;
  // Walking from three bytes back may begin inside a sequence; continuation bytes there are
  // skipped as ill-formed, which can only end before `limit` or be the crossing sequence.
  while (at < limit) {
    const Utf8Char c = DecodeUtf8(bytes + at, count - at);
    if (at + c.length > limit) return c.well_formed ? at : limit;
    at += c.length;
  }
  return limit;
}

size_t WholeCharacterBytes(const uint8_t* bytes, size_t count) {
  for (size_t back = 1; back <= 3 && back <= count; ++back) {
    const size_t at = count - back;
    if ((bytes[at] & 0xC0) == 0x80) continue;  // a continuation byte: the lead is further back
    const Utf8Char c = DecodeUtf8(bytes + at, back);
    const bool lead = bytes[at] >= 0xC2 && bytes[at] <= 0xF4;
    return lead && !c.well_formed && c.length == back ? at : count;
  }
  return count;
}
