// Where a record's listing may cut a field text: at any byte, as the PC listing does (every byte
// one character, one cell), or between UTF-8 characters, counting the cells the characters take
// on the screen (wide ones two, combining marks none: they stay with the character before).
#pragma once

#include <cstddef>
#include <cstdint>

enum class TextCut : uint8_t { kBytes, kUtf8 };

struct PieceEnd {
  size_t end;  // the piece is bytes [from, end)
  int cells;   // the cells it takes
};

// The longest piece from `from` that takes at most `cells` cells. With kBytes, `cells` bytes.
// A character of zero width at the start of a piece takes a cell of its own, as the screen
// shows it.
PieceEnd NextPiece(const uint8_t* bytes, size_t count, size_t from, int cells, TextCut cut);

// Whether none of `count` bytes (16 or more) is C0h or above, sixteen at a time, the last
// sixteen overlapping the ones before; nothing past `count` is read. Each byte of such a text
// is one character of one cell (below 80h a character of its own, a control one glyph; from
// 80h to BFh, with no lead byte before it, an ill-formed byte shown as one glyph), so that
// its pieces of cells are pieces of bytes.
bool HoldsNoLeadByte(const uint8_t* bytes, size_t count);

// How many of `count` bytes fit in `room` bytes: all, or `room`, or with kUtf8 fewer, so that
// a character is not cut in two. The first answer, the common one, without a call.
size_t FittingBytesCut(const uint8_t* bytes, size_t count, size_t room, TextCut cut);
inline size_t FittingBytes(const uint8_t* bytes, size_t count, size_t room, TextCut cut) {
  return count <= room ? count : FittingBytesCut(bytes, count, room, cut);
}
