// The one place where a row and a column become a byte of a screen image. Every direct write
// of the screen module comes through here, so that no coordinate, however wrong, reaches
// memory outside the 4000 bytes: cells off the 80 × 25 grid have no address.
#pragma once

#include <cstdint>

#include "platform/cell_text.h"
#include "platform/machine.h"

// The two bytes of cell (row, column), both 1-based, or nullptr off the screen.
inline uint8_t* ScreenCell(ScreenImage* image, int row, int column) {
  if (image == nullptr || row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return nullptr;
  return image->cells + CellOffset(row, column);
}

inline void PutCell(ScreenImage* image, int row, int column, uint8_t character, uint8_t attribute) {
  if (uint8_t* cell = ScreenCell(image, row, column)) {
    cell[0] = character;
    cell[1] = attribute;
    NoteDirectWrite(image, CellIndex(row, column), character);
  }
}

inline void PutCharacter(ScreenImage* image, int row, int column, uint8_t character) {
  if (uint8_t* cell = ScreenCell(image, row, column)) {
    cell[0] = character;
    NoteDirectWrite(image, CellIndex(row, column), character);
  }
}

inline void PutAttribute(ScreenImage* image, int row, int column, uint8_t attribute) {
  if (uint8_t* cell = ScreenCell(image, row, column)) cell[1] = attribute;
}
