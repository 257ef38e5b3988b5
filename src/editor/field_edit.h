// One run of the input field as a plain record, and the steps that EditField is made of.
// Positions in the EditBuffer are 1-based like the field's cells: position k is shown in the
// field's k-th cell. Internal to the line editor: its three files share it, and the browser's
// dictionary window drives the same steps one key at a time, so that its list follows typing.
#pragma once

#include <cstdint>

#include "text/short_text.h"

constexpr int kEditPositions = 256;
// The widest field whose text can be handed back whole.
constexpr int kMaxFieldWidth = 255;

struct FieldEdit {
  // The field as the caller placed it.
  uint8_t Row;
  int16_t Column;
  int16_t WordLimit;
  int16_t Width;  // at most kMaxFieldWidth
  uint8_t Colour;
  uint8_t FillChar;
  uint8_t StopKey;
  // The edit.
  int16_t CursorPos;
  int16_t TextLen;  // never above kEditPositions
  uint8_t LastKey;
  bool InsertMode;
  // [0] is no position; it holds the fill so that nothing reads an undefined byte there.
  uint8_t EditBuffer[kEditPositions + 1];
};

// The start of an edit: the text in the buffer, fill after it, the cursor on the first cell,
// overwrite mode, no key yet. A width above kMaxFieldWidth is taken as kMaxFieldWidth.
void StartEdit(FieldEdit& edit, uint8_t row, int16_t column, int16_t word_limit, int16_t width,
               uint8_t colour, uint8_t fill_char, uint8_t stop_key, const ShortText& text);

// Writes all Width cells, wrapping at the margins; cells off the screen are skipped.
void DrawField(const FieldEdit& edit);
// The console's cursor onto the cell of CursorPos, by the same wrapping.
void PlaceFieldCursor(const FieldEdit& edit);

// A key code of 31 or more: stored at the cursor, unless it is the stop key.
void TypeChar(FieldEdit& edit);
// A key code below 31 (0 reads the scan code of an extended key), acted on.
void EditKey(FieldEdit& edit);
// ch above 0 opens a gap at `at` and puts ch there; ch 0 closes position `at`. TextLen is
// left to the caller. Nothing moves past position kEditPositions: a character pushed there
// by an insertion into a full buffer is dropped.
void ShiftBuffer(FieldEdit& edit, int16_t at, uint8_t ch);

// The first TextLen positions, but no more than Width.
ShortText ReturnText(const FieldEdit& edit);
