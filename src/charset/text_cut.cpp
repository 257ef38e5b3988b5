#include "charset/text_cut.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "charset/char_width.h"
#include "charset/utf8.h"

namespace {

// How many of the first `count` bytes are below C0h, eight at a time, from a character's start.
// Such a byte is one character of one cell whatever it is: below 80h a character of its own (a
// control shows as one glyph), and from 80h to BFh, with no lead byte before it in the run, an
// ill-formed byte shown as one glyph. So a run of them needs neither decoding nor a width: most
// of a catalogue's text is such runs, in UTF-8 and in the single-byte pages read as UTF-8 alike.
size_t PlainRun(const uint8_t* bytes, size_t count) {
  constexpr uint64_t kHighBits = 0x8080808080808080ULL;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    // A byte's top bit where its two top bits are set (C0h and up); the shift moves each byte's
    // bit 6 to its bit 7, and what crosses into the next byte is masked off.
    const uint64_t leads = word & (word << 1) & kHighBits;
    // Little-endian: the lowest set bit is the first such byte.
    if (leads != 0) return i + static_cast<size_t>(__builtin_ctzll(leads)) / 8;
  }
  while (i < count && bytes[i] < 0xC0) ++i;
  return i;
}

}  // namespace

bool HoldsNoLeadByte(const uint8_t* bytes, size_t count) {
#if defined(__SSE2__)
  __m128i any = _mm_setzero_si128();
  const auto take = [&](size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    // A byte's top bit where its two top bits are set: bit 6 moved to bit 7 by the shift (what
    // crosses into the next byte lands in its bit 0).
    any = _mm_or_si128(any, _mm_and_si128(v, _mm_slli_epi16(v, 1)));
  };
  for (size_t at = 0; at + 16 <= count; at += 16) take(at);
  take(count - 16);
  return _mm_movemask_epi8(any) == 0;
#else
  return PlainRun(bytes, count) == count;
#endif
}

PieceEnd NextPiece(const uint8_t* bytes, size_t count, size_t from, int cells, TextCut cut) {
  if (from >= count) return PieceEnd{count, 0};
  if (cut == TextCut::kBytes) {
    const size_t rest = count - from;
    const size_t take = rest < static_cast<size_t>(cells) ? rest : static_cast<size_t>(cells);
    return PieceEnd{from + take, static_cast<int>(take)};
  }
  // Most pieces: `cells` plain bytes, and after them a byte of a character that takes a cell
  // (below C0h: ASCII, a control, an ill-formed byte), so that nothing more joins the piece.
  const auto whole = static_cast<size_t>(cells);
  if (cells >= 16 && count - from > whole && bytes[from + whole] < 0xC0 && HoldsNoLeadByte(bytes + from, whole)) {
    return PieceEnd{from + whole, cells};
  }
  size_t at = from;
  int used = 0;
  while (at < count) {
    // The plain run that fits, whole; then the one character after it the slow way, which also
    // settles a full piece (a zero-width character still joins it, anything else does not).
    const size_t room = used < cells ? static_cast<size_t>(cells - used) : 0;
    const size_t run = PlainRun(bytes + at, count - at < room ? count - at : room);
    at += run;
    used += static_cast<int>(run);
    if (at >= count) break;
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

size_t FittingBytesCut(const uint8_t* bytes, size_t count, size_t room, TextCut cut) {
  if (count <= room) return count;
  return cut == TextCut::kBytes ? room : Utf8CutBefore(bytes, count, room);
}
