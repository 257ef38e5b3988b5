#include "platform/halt.h"

#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at `at` that is no C1 control, or 0.
size_t PrintableUtf8At(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(at);
  size_t n = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
  }
  if (n == 0 || at + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
  }
  const unsigned char b1 = byte(at + 1);
  if (b0 == 0xC2 && b1 < 0xA0) return 0;               // U+0080 to U+009F
  if (b0 == 0xE0 && b1 < 0xA0) return 0;               // overlong
  if (b0 == 0xED && b1 >= 0xA0) return 0;              // surrogates
  if (b0 == 0xF0 && b1 < 0x90) return 0;               // overlong
  if (b0 == 0xF4 && b1 >= 0x90) return 0;              // past U+10FFFF
  return n;
}

}  // namespace

// The detail goes to the user's terminal, and it quotes what the user or a file gave (a
// path, a token of ATT.CFG): control bytes there would be obeyed, not shown. They, and bytes
// that are no well-formed UTF-8, are written as \xNN instead.
std::string PrintableText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (b >= 0x80) {
      if (const size_t n = PrintableUtf8At(text, i); n > 0) {
        out.append(text, i, n);
        i += n;
        continue;
      }
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
    out += escaped;
    ++i;
  }
  return out;
}

void Halt(int code, bool keep_screen) { throw ProgramExit{code, keep_screen}; }

void RunError(int code, uint32_t place, std::string detail) {
  throw RunTimeError{code, place, PrintableText(detail)};
}

std::string RunTimeErrorReport(const RunTimeError& error) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\n", error.code & 0xFFFF,
                static_cast<unsigned>(error.place >> 16), static_cast<unsigned>(error.place & 0xFFFF));
  return line;
}
