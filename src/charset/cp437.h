// Code page 437: every byte's glyph as a Unicode code point, and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The glyph of each byte as the PC's character ROM draws it: 00h and FFh are blanks, 01h to
// 1Fh and 7Fh are the ROM's symbols (☺ … ▼, ⌂), 80h to FEh the accented letters, box drawing
// and mathematical signs.
extern const char32_t kCp437Glyph[256];

// The byte whose glyph is `code_point`, or -1 when code page 437 has none. ASCII maps to
// itself, so control characters come back as their own bytes.
int Cp437FromUnicode(char32_t code_point);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t code_point);

// The glyphs of `count` bytes as UTF-8.
std::string Cp437ToUtf8(const uint8_t* bytes, size_t count);
