#include "charset/single_byte.h"

#include <iconv.h>

#include <cerrno>
#include <strings.h>

#include <cstring>

namespace {

struct Alias {
  const char* name;
  const char* iconv_name;
};

constexpr Alias kAliases[] = {{"latin1", "ISO-8859-1"}, {"cp437", "CP437"}};

// What one byte alone becomes: a code point, undefined, or "needs more bytes".
enum class ByteResult { kCodePoint, kUndefined, kIncomplete, kMany };

ByteResult ConvertOne(iconv_t descriptor, uint8_t b, char32_t* code_point) {
  char byte = static_cast<char>(b);
  char* in = &byte;
  size_t in_left = 1;
  uint32_t points[4];
  char* out = reinterpret_cast<char*>(points);
  size_t out_left = sizeof points;
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  const size_t result = iconv(descriptor, &in, &in_left, &out, &out_left);
  // A stateful code page may hold the byte back until the end of the input is said.
  if (result != static_cast<size_t>(-1)) iconv(descriptor, nullptr, nullptr, &out, &out_left);
  if (result == static_cast<size_t>(-1) && errno == EINVAL) return ByteResult::kIncomplete;
  const size_t produced = (sizeof points - out_left) / sizeof points[0];
  if (result == static_cast<size_t>(-1) || in_left != 0 || produced == 0) return ByteResult::kUndefined;
  if (produced > 1) return ByteResult::kMany;
  *code_point = points[0];
  return ByteResult::kCodePoint;
}

}  // namespace

bool SameName(std::string_view a, const char* b) {
  return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

bool IsUtf8Name(std::string_view name) { return SameName(name, "utf-8") || SameName(name, "utf8"); }

bool IsCharacterSetName(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  for (const char c : name) {
    const bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter_or_digit && std::string_view("-_.:()").find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool IconvNameOf(std::string_view name, char* out, size_t room) {
  if (!IsCharacterSetName(name)) return false;
  for (const Alias& alias : kAliases) {
    if (SameName(name, alias.name)) name = alias.iconv_name;
  }
  if (name.size() + 1 > room || name.find('\0') != std::string_view::npos) return false;
  std::memcpy(out, name.data(), name.size());
  out[name.size()] = '\0';
  return true;
}

CodePageError BuildSingleByteTable(std::string_view name, SingleByteTable* table) {
  *table = SingleByteTable{};
  char iconv_name[64];
  if (name.empty() || !IconvNameOf(name, iconv_name, sizeof iconv_name)) return CodePageError::kUnknown;
  if (IsUtf8Name(name)) return CodePageError::kNotSingleByte;
  // Code points in the machine's own order, without a byte-order mark.
  iconv_t descriptor = iconv_open(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "UTF-32LE" : "UTF-32BE", iconv_name);
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return CodePageError::kUnknown;
  // Every byte is asked before judging: a multi-byte set may also change an ASCII letter (as
  // Shift_JIS does the backslash), and it is the multi-byte nature the user needs to hear of.
  bool multi_byte = false, ascii_based = true;
  for (int b = 0; b < 0x100; ++b) {
    char32_t code_point = 0;
    const ByteResult result = ConvertOne(descriptor, static_cast<uint8_t>(b), &code_point);
    if (result == ByteResult::kIncomplete || result == ByteResult::kMany) {
      multi_byte = true;
    } else if (b < 0x80) {
      if (result != ByteResult::kCodePoint || code_point != static_cast<char32_t>(b)) ascii_based = false;
    } else if (result == ByteResult::kCodePoint) {
      table->high[b - 0x80] = code_point;
    }
  }
  const CodePageError error = multi_byte     ? CodePageError::kNotSingleByte
                              : !ascii_based ? CodePageError::kNotAsciiBased
                                             : CodePageError::kNone;
  iconv_close(descriptor);
  if (error != CodePageError::kNone) *table = SingleByteTable{};
  return error;
}

const char* CodePageErrorText(CodePageError error) {
  switch (error) {
    case CodePageError::kNone: return "";
    case CodePageError::kUnknown: return "unknown character set";
    case CodePageError::kNotSingleByte: return "not a single-byte character set";
    case CodePageError::kNotAsciiBased: return "its bytes below 80h are not ASCII";
  }
  return "";
}
