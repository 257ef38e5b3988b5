#include "app/case_fold.h"

#include "charset/cp437.h"

char32_t LowerLetter(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  // Latin-1: À .. Þ, but not ×.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  // Latin Extended-A pairs upper (even) with lower (odd) from Ā to ķ and from Ŋ to ž, and the
  // other way round from Ĺ to ň; ı and ĸ stand alone.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1u;
  if (c >= 0x139 && c <= 0x148) return (c & 1u) != 0 ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return (c & 1u) != 0 ? c + 1 : c;
  // Greek capitals Α .. Ω (with no letter at U+03A2).
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  // Cyrillic: Ѐ .. Џ and А .. Я.
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  return c;
}

void BuildFoldTable(const char32_t (&glyphs)[256], FoldTable& table) {
  for (int b = 0; b < 256; ++b) {
    table.to[b] = static_cast<uint8_t>(b);
    const char32_t lower = LowerLetter(glyphs[b]);
    if (lower == glyphs[b]) continue;
    for (int k = 0; k < 256; ++k) {
      if (glyphs[k] == lower) {
        table.to[b] = static_cast<uint8_t>(k);
        break;
      }
    }
  }
}

namespace {

struct ActiveFold {
  FoldTable table;
  bool built;
};

ActiveFold g_fold;

}  // namespace

const FoldTable& SearchFold() {
  if (!g_fold.built) {
    BuildFoldTable(kCp437Glyph, g_fold.table);
    g_fold.built = true;
  }
  return g_fold.table;
}

void UseSearchFold(const char32_t (&glyphs)[256]) {
  BuildFoldTable(glyphs, g_fold.table);
  g_fold.built = true;
}

void UseSearchFold(const SingleByteTable& code_page) {
  char32_t glyphs[256];
  for (int b = 0; b < 0x80; ++b) glyphs[b] = static_cast<char32_t>(b);
  // An undefined byte (0) folds to nothing and stays itself.
  for (int b = 0x80; b < 256; ++b) glyphs[b] = code_page.high[b - 0x80];
  UseSearchFold(glyphs);
}
