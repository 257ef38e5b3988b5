#include "platform/halt.h"

#include <cstdio>

#include "charset/char_width.h"
#include "charset/utf8.h"

namespace {

// The length of the well-formed UTF-8 sequence at `at` that is no C1 control, or 0.
size_t PrintableUtf8At(const std::string& text, size_t at) {
  const Utf8Char character = DecodeUtf8(reinterpret_cast<const uint8_t*>(text.data()) + at, text.size() - at);
  if (!character.well_formed || SteersTerminal(character.code_point)) return 0;
  return character.length;
}

}  // namespace

// The detail goes to the user's terminal, and it quotes what the user or a file gave (a
// path, a token of ATT.CFG): control bytes and the characters that steer a terminal (C1,
// bidirectional controls) would be obeyed there, not shown. They, and bytes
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

std::string PrintableExcerpt(const std::string& text, size_t most) {
  if (text.size() <= most) return PrintableText(text);
  size_t cut = most;
  // Back to the start of a character: continuation bytes are 10xxxxxx.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return PrintableText(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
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
