// ShortText: a text of 0 to 255 bytes of code page 437, held as a length and the bytes, and
// the small operations every line of the program is built with. Every operation that would
// make a longer text keeps the first 255 bytes and drops the rest without notice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"

constexpr int kShortTextCapacity = 255;

struct ShortText {
  uint8_t length = 0;
  uint8_t bytes[kShortTextCapacity] = {};

  uint8_t operator[](int position) const { return bytes[position - 1]; }  // 1-based
  std::string_view View() const { return {reinterpret_cast<const char*>(bytes), length}; }
};

bool operator==(const ShortText& a, const ShortText& b);

// A text from bytes or a literal, cut at 255.
ShortText MakeText(std::string_view text);
ShortText MakeText(const uint8_t* bytes, size_t count);
std::string ToString(const ShortText& text);

void AppendBytes(ShortText& text, const uint8_t* bytes, size_t count);
void Append(ShortText& text, const ShortText& more);
void Append(ShortText& text, std::string_view more);
void AppendChar(ShortText& text, uint8_t byte);

// n blanks.
ShortText Spaces(uint8_t count);
// The text followed (PadRight) or preceded (PadLeft) by `fill` up to `width`; never cut.
ShortText PadRight(const ShortText& text, uint8_t fill, uint8_t width);
ShortText PadLeft(const ShortText& text, uint8_t fill, uint8_t width);
// The value in plain decimal ("-5", "0", "2147483647"); with decimals above 0, a "." and that
// many digits follow.
ShortText NumberText(int32_t value, uint8_t decimals);
// At most `count` bytes from `start` on (1-based; 0 counts as 1; a negative count as 0).
ShortText Substring(const ShortText& text, uint8_t start, int16_t count);
int16_t TextLength(const ShortText& text);
// Without its leading blanks (bytes 20h only).
ShortText TrimLeft(const ShortText& text);
// A time of day as "hh:mm:ss".
ShortText TimeText(const TimeOfDay& now);
// True when the named file (relative to the current directory) can be opened for reading.
bool FileExists(const ShortText& name);
