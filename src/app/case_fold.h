// Letters without regard to case, byte by byte: a table of 256 bytes that takes every byte of
// a code page to the byte of its lower-case letter (ASCII and the accented letters the code
// page holds in both cases); every other byte stays itself. Built from the code page's glyph
// table, so that another code page gets its own folding.
#pragma once

#include <cstdint>

#include "charset/single_byte.h"

struct FoldTable {
  uint8_t to[256];
};

// The lower-case letter of a code point where the upper-case one is a Latin, Greek or Cyrillic
// letter; every other code point as it is.
char32_t LowerLetter(char32_t code_point);

// For each byte, the byte whose glyph is the lower-case letter of its glyph, when the code
// page holds that letter; otherwise the byte itself.
void BuildFoldTable(const char32_t (&glyphs)[256], FoldTable& table);

// The folding the search uses: code page 437's unless another was chosen.
const FoldTable& SearchFold();
void UseSearchFold(const char32_t (&glyphs)[256]);
// The folding of a code page chosen by name (its bytes below 80h are ASCII). For UTF-8 texts
// the default table serves: it folds the ASCII letters and leaves every byte above 7Fh alone.
void UseSearchFold(const SingleByteTable& code_page);
