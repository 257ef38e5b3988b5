#include "charset/text_cut.h"

#include "charset/char_width.h"
#include "charset/utf8.h"

PieceEnd NextPiece(const uint8_t* bytes, size_t count, size_t from, int cells, TextCut cut) {
  if (from >= count) return PieceEnd{count, 0};
  if (cut == TextCut::kBytes) {
    const size_t rest = count - from;
    const size_t take = rest < static_cast<size_t>(cells) ? rest : static_cast<size_t>(cells);
    return PieceEnd{from + take, static_cast<int>(take)};
  }
  size_t at = from;
  int used = 0;
  while (at < count) {
    const Utf8Char c = DecodeUtf8(bytes + at, count - at);
    // Ill-formed bytes and characters no terminal is sent show as one glyph a byte.
    const int width = c.well_formed ? CharacterWidth(c.code_point) : -1;
    int takes;
    if (width < 0) {
      takes = c.well_formed ? c.length : 1;
    } else if (width == 0) {
      takes = at == from ? 1 : 0;
    } else {
      takes = width;
    }
    if (used + takes > cells) break;
    used += takes;
    at += width < 0 && !c.well_formed ? 1 : c.length;
  }
  return PieceEnd{at, used};
}

size_t FittingBytes(const uint8_t* bytes, size_t count, size_t room, TextCut cut) {
  if (count <= room) return count;
  return cut == TextCut::kBytes ? room : Utf8CutBefore(bytes, count, room);
}
