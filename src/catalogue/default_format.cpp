#include "catalogue/default_format.h"

#include <cstring>

namespace {

char Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c); }

void AppendNumber(int32_t value, std::string* out) {
  char digits[12];
  int n = 0;
  const bool negative = value < 0;
  int64_t v = negative ? -static_cast<int64_t>(value) : value;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  if (negative) out->push_back('-');
  while (n > 0) out->push_back(digits[--n]);
}

}  // namespace

void AppendHeadingText(const uint8_t* bytes, int32_t length, std::string* out) {
  bool leading = true;  // nothing of the text written yet
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t c = bytes[i];
    if (c == '^') {
      // A mark and its code letter; a mark at the very end stands for nothing.
      if (i + 1 >= length) break;
      const char code = Lower(bytes[++i]);
      if (!leading) {
        if (code == 'a') {
          out->append("; ");
        } else if (code >= 'b' && code <= 'i') {
          out->append(", ");
        } else {
          out->append(". ");
        }
      }
      continue;
    }
    if (c == '<') {
      // <key=text> shows the key, <key> the key; an unclosed "<" is text.
      const void* close = std::memchr(bytes + i + 1, '>', static_cast<size_t>(length - i - 1));
      if (close != nullptr) {
        const int32_t end = static_cast<int32_t>(static_cast<const uint8_t*>(close) - bytes);
        const void* equals = std::memchr(bytes + i + 1, '=', static_cast<size_t>(end - i - 1));
        const int32_t key_end = equals != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(equals) - bytes) : end;
        out->append(reinterpret_cast<const char*>(bytes + i + 1), static_cast<size_t>(key_end - i - 1));
        leading = leading && key_end == i + 1;
        i = end;
        continue;
      }
    }
    out->push_back(static_cast<char>(c));
    leading = false;
  }
}

void AppendDefaultParagraph(int32_t tag, const uint8_t* bytes, int32_t length, const FieldDefinitions* table,
                            std::string* out) {
  const FieldDefinition* field = table != nullptr ? FindField(*table, tag) : nullptr;
  if (field != nullptr && !field->name.empty()) {
    out->append(field->name);
  } else {
    AppendNumber(tag, out);
  }
  out->append(": ");
  AppendHeadingText(bytes, length, out);
  out->push_back('\n');
}
