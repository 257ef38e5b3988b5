// Checks of exported text: well-formed UTF-8, no control byte but the line feed, and a strict
// JSON syntax check of one line. Each gives the empty text when the text passes, else what is
// wrong and where.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// The length of the well-formed UTF-8 sequence at `at`, or 0 when there is none.
inline size_t Utf8SequenceAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t b0 = byte(at);
  if (b0 < 0x80) return 1;
  size_t n = 0;
  uint32_t cp = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    cp = b0 & 0x0Fu;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    cp = b0 & 0x07u;
  } else {
    return 0;
  }
  if (at + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (byte(at + k) & 0x3Fu);
  }
  const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Text a terminal shows as it is: well-formed UTF-8, no C0 control but the line feed, no DEL,
// no C1 control (U+0080 to U+009F), no bidirectional control (U+061C, U+200E, U+200F, U+202A
// to U+202E, U+2066 to U+2069), which would reorder what the terminal shows.
inline std::string CheckTerminalSafe(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8SequenceAt(text, i);
    if (n == 0) return "ill-formed UTF-8 at byte " + std::to_string(i);
    const auto b0 = static_cast<uint8_t>(text[i]);
    if ((b0 < 0x20 && b0 != '\n') || b0 == 0x7F) return "control byte " + std::to_string(b0) + " at byte " + std::to_string(i);
    if (n == 2 && b0 == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0) return "C1 control at byte " + std::to_string(i);
    const auto b1 = n >= 2 ? static_cast<uint8_t>(text[i + 1]) : 0, b2 = n >= 3 ? static_cast<uint8_t>(text[i + 2]) : 0;
    const bool bidi = (n == 2 && b0 == 0xD8 && b1 == 0x9C) ||
                      (n == 3 && b0 == 0xE2 && b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) ||
                      (n == 3 && b0 == 0xE2 && b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9);
    if (bidi) return "bidirectional control at byte " + std::to_string(i);
    i += n;
  }
  return "";
}

// A strict reader of one JSON value, after RFC 8259.
struct JsonCursor {
  std::string_view text;
  size_t at = 0;
  std::string error;
};

inline bool JsonFail(JsonCursor& j, const char* what) {
  if (j.error.empty()) j.error = std::string(what) + " at byte " + std::to_string(j.at);
  return false;
}

inline void JsonSkipSpace(JsonCursor& j) {
  while (j.at < j.text.size()) {
    const char c = j.text[j.at];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++j.at;
  }
}

inline bool JsonTake(JsonCursor& j, char c) {
  JsonSkipSpace(j);
  if (j.at < j.text.size() && j.text[j.at] == c) {
    ++j.at;
    return true;
  }
  return false;
}

inline bool JsonIsDigit(JsonCursor& j) { return j.at < j.text.size() && j.text[j.at] >= '0' && j.text[j.at] <= '9'; }

inline bool JsonDigits(JsonCursor& j, const char* what) {
  if (!JsonIsDigit(j)) return JsonFail(j, what);
  while (JsonIsDigit(j)) ++j.at;
  return true;
}

inline bool JsonNumber(JsonCursor& j) {
  if (j.at < j.text.size() && j.text[j.at] == '-') ++j.at;
  if (j.at < j.text.size() && j.text[j.at] == '0') {
    ++j.at;
  } else if (!JsonDigits(j, "bad number")) {
    return false;
  }
  if (j.at < j.text.size() && j.text[j.at] == '.' && (++j.at, !JsonDigits(j, "bad fraction"))) return false;
  if (j.at < j.text.size() && (j.text[j.at] == 'e' || j.text[j.at] == 'E')) {
    ++j.at;
    if (j.at < j.text.size() && (j.text[j.at] == '+' || j.text[j.at] == '-')) ++j.at;
    if (!JsonDigits(j, "bad exponent")) return false;
  }
  return true;
}

inline bool JsonString(JsonCursor& j) {
  if (j.at >= j.text.size() || j.text[j.at] != '"') return JsonFail(j, "missing '\"'");
  ++j.at;
  while (j.at < j.text.size()) {
    const auto c = static_cast<uint8_t>(j.text[j.at]);
    if (c == '"') {
      ++j.at;
      return true;
    }
    if (c < 0x20) return JsonFail(j, "raw control character in a string");
    if (c == '\\') {
      if (++j.at >= j.text.size()) return JsonFail(j, "escape at the end");
      const char e = j.text[j.at];
      if (e == 'u') {
        for (size_t k = 1; k <= 4; ++k) {
          if (j.at + k >= j.text.size() || !std::isxdigit(static_cast<unsigned char>(j.text[j.at + k]))) {
            return JsonFail(j, "bad \\u escape");
          }
        }
        j.at += 5;
      } else if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
        ++j.at;
      } else {
        return JsonFail(j, "bad escape");
      }
      continue;
    }
    const size_t n = Utf8SequenceAt(j.text, j.at);
    if (n == 0) return JsonFail(j, "ill-formed UTF-8 in a string");
    j.at += n;
  }
  return JsonFail(j, "string not ended");
}

inline bool JsonValue(JsonCursor& j, int depth) {
  if (depth > 64) return JsonFail(j, "nesting too deep");
  JsonSkipSpace(j);
  if (j.at >= j.text.size()) return JsonFail(j, "missing value");
  const char c = j.text[j.at];
  if (c == '"') return JsonString(j);
  if (c == '{' || c == '[') {
    const char close = c == '{' ? '}' : ']';
    ++j.at;
    if (JsonTake(j, close)) return true;
    do {
      if (c == '{') {
        JsonSkipSpace(j);
        if (!JsonString(j)) return false;
        if (!JsonTake(j, ':')) return JsonFail(j, "missing ':'");
      }
      if (!JsonValue(j, depth + 1)) return false;
    } while (JsonTake(j, ','));
    return JsonTake(j, close) || JsonFail(j, "missing close");
  }
  for (std::string_view word : {"true", "false", "null"}) {
    if (j.text.substr(j.at, word.size()) == word) {
      j.at += word.size();
      return true;
    }
  }
  return JsonNumber(j);
}

// Empty when `line` is exactly one JSON value.
inline std::string CheckJsonLine(std::string_view line) {
  JsonCursor j;
  j.text = line;
  if (!JsonValue(j, 0)) return j.error;
  JsonSkipSpace(j);
  if (j.at != line.size()) return "text after the JSON value at byte " + std::to_string(j.at);
  return "";
}

}  // namespace fuzz
