// The character layer: the side plane of code points beside the video memory (CellText, kept
// with the screen images in machine.h). Writers of cell bytes tell it so; the hosts ask it
// what a cell shows. With code page 437 every call here is a single test of a flag that is off.
#pragma once

#include <cstdint>

#include "charset/screen_code_page.h"
#include "platform/machine.h"

inline int CellIndex(int row, int column) { return (row - 1) * kScreenColumns + (column - 1); }

// While on, direct writes put user text (the input fields' bytes) into cells: its bytes from
// 80h up show through the code page in use. Frames and the system's own texts are written
// with it off and keep their CP437 glyphs.
extern bool g_user_text_writes;
class UserTextWrites {
 public:
  UserTextWrites() : was_(g_user_text_writes) { g_user_text_writes = true; }
  ~UserTextWrites() { g_user_text_writes = was_; }
  UserTextWrites(const UserTextWrites&) = delete;
  UserTextWrites& operator=(const UserTextWrites&) = delete;

 private:
  bool was_;
};

// What a single-byte field byte shows: its character in the code page in use, or 0 for the
// byte's CP437 glyph.
inline char32_t CodePageCharacter(uint8_t byte) {
  const ScreenCodePage& page = ScreenCodePageInUse();
  return byte >= 0x80 && page.kind == CodePageKind::kSingleByte ? page.high[byte - 0x80] : 0;
}

// A direct write of `byte` into cell `index` of `image` (1-based row and column made index).
inline void NoteDirectWrite(ScreenImage* image, int index, uint8_t byte) {
  if (!CharacterLayerOn()) return;
  image->text[index] = CellText{{g_user_text_writes ? CodePageCharacter(byte) : 0, 0, 0, 0}};
}

// What a host draws for one cell.
struct CellLook {
  enum Kind : uint8_t {
    kByteGlyph,  // the byte's CP437 glyph, as always
    kText,       // points[0..count) in one cell
    kWideText,   // points[0..count) over this cell and the next
    kCovered,    // the right half of a wide character drawn from the cell before
  } kind;
  int count;
  char32_t points[4];
};

// What cell (row, column), 1-based, of `image` shows.
CellLook LookOfCell(const ScreenImage& image, int row, int column);
