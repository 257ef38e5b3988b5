#include "text/short_text.h"

#include <cstring>

#include "platform/dos_file.h"
#include "platform/halt.h"
#include "platform/host.h"

bool operator==(const ShortText& a, const ShortText& b) {
  return a.length == b.length && std::memcmp(a.bytes, b.bytes, a.length) == 0;
}

ShortText MakeText(std::string_view text) {
  return MakeText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

ShortText MakeText(const uint8_t* bytes, size_t count) {
  ShortText text;
  AppendBytes(text, bytes, count);
  return text;
}

std::string ToString(const ShortText& text) { return std::string(text.View()); }

void AppendBytes(ShortText& text, const uint8_t* bytes, size_t count) {
  const size_t room = kShortTextCapacity - text.length;
  const size_t n = count < room ? count : room;
  if (n == 0) return;
  std::memcpy(text.bytes + text.length, bytes, n);
  text.length = static_cast<uint8_t>(text.length + n);
}

void Append(ShortText& text, const ShortText& more) { AppendBytes(text, more.bytes, more.length); }

void Append(ShortText& text, std::string_view more) {
  AppendBytes(text, reinterpret_cast<const uint8_t*>(more.data()), more.size());
}

void AppendChar(ShortText& text, uint8_t byte) {
  if (text.length < kShortTextCapacity) text.bytes[text.length++] = byte;
}

ShortText Spaces(uint8_t count) {
  ShortText text;
  std::memset(text.bytes, ' ', count);
  text.length = count;
  return text;
}

ShortText PadRight(const ShortText& text, uint8_t fill, uint8_t width) {
  ShortText out = text;
  while (out.length < width) out.bytes[out.length++] = fill;
  return out;
}

ShortText PadLeft(const ShortText& text, uint8_t fill, uint8_t width) {
  const int missing = static_cast<int>(width) - text.length;
  if (missing <= 0) return text;
  ShortText out;
  std::memset(out.bytes, fill, static_cast<size_t>(missing));
  out.length = static_cast<uint8_t>(missing);
  Append(out, text);
  return out;
}

ShortText NumberText(int32_t value, uint8_t decimals) {
  // Digits of the magnitude, widened so that the smallest 32-bit value has one too.
  int64_t magnitude = value;
  const bool negative = magnitude < 0;
  if (negative) magnitude = -magnitude;
  uint8_t digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  ShortText out;
  if (negative) AppendChar(out, '-');
  while (count > 0) AppendChar(out, digits[--count]);
  if (decimals > 0) {
    // Every caller passes a whole number, so the fraction is all zeros.
    AppendChar(out, '.');
    for (int i = 0; i < decimals; ++i) AppendChar(out, '0');
  }
  return out;
}

ShortText Substring(const ShortText& text, uint8_t start, int16_t count) {
  if (start == 0) start = 1;
  ShortText out;
  if (start > text.length || count <= 0) return out;
  const int available = text.length - start + 1;
  const int n = count < available ? count : available;
  AppendBytes(out, text.bytes + start - 1, static_cast<size_t>(n));
  return out;
}

int16_t TextLength(const ShortText& text) { return text.length; }

ShortText TrimLeft(const ShortText& text) {
  int first = 1;
  while (first <= text.length && text[first] == ' ') ++first;
  if (first > text.length) return ShortText{};
  return Substring(text, static_cast<uint8_t>(first), text.length);
}

ShortText TimeText(const TimeOfDay& now) {
  ShortText out = PadLeft(NumberText(now.hour, 0), '0', 2);
  AppendChar(out, ':');
  Append(out, PadLeft(NumberText(now.minute, 0), '0', 2));
  AppendChar(out, ':');
  Append(out, PadLeft(NumberText(now.second, 0), '0', 2));
  return out;
}

bool FileExists(const ShortText& name) {
  // Read access is enough: this program never writes, so a read-only file counts as present.
  DosFile file;
  if (DosOpen(ToString(name), &file) != 0) return false;
  if (DosClose(&file) != 0) RunError(dos_error::kAccessDenied, error_place::kFileExists, ToString(name) + ": cannot close");
  return true;
}
