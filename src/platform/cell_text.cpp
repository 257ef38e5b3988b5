#include "platform/cell_text.h"

#include "charset/char_width.h"

bool g_user_text_writes = false;

namespace {

bool IsWideStart(const CellText& text) {
  return text.points[0] != 0 && text.points[0] != kWideRightHalf && CharacterWidth(text.points[0]) == 2;
}

}  // namespace

CellLook LookOfCell(const ScreenImage& image, int row, int column) {
  CellLook look{CellLook::kByteGlyph, 0, {}};
  if (!CharacterLayerOn() || row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return look;
  const int index = CellIndex(row, column);
  const CellText& text = image.text[index];
  if (text.points[0] == 0) return look;
  if (text.points[0] == kWideRightHalf) {
    // Drawn with its left half; a half whose left half was overwritten shows its byte.
    if (column > 1 && IsWideStart(image.text[index - 1])) look.kind = CellLook::kCovered;
    return look;
  }
  const bool wide = IsWideStart(text);
  if (wide && (column == kScreenColumns || image.text[index + 1].points[0] != kWideRightHalf)) return look;
  look.kind = wide ? CellLook::kWideText : CellLook::kText;
  while (look.count < 4 && text.points[look.count] != 0) {
    look.points[look.count] = text.points[look.count];
    ++look.count;
  }
  return look;
}
