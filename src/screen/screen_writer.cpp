// Direct writes into a screen image, in colours of the colour table, and the cursor's place and
// shape. Each cell is reached afresh through the target pointer; a cell off the 80 × 25 grid is
// left alone, which is how text that runs on below row 25 stays out of view.
#include "screen/screen_writer.h"

#include "platform/halt.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/screen_cell.h"
#include "screen/screen_store.h"

ScreenImage* VideoBuffer;
uint8_t RightMargin;
uint8_t LeftMargin;

void ScreenWriterStartup() {
  if (!TakeSaveAreas()) RunError(run_error::kHeapOverflow, error_place::kSaveAreas, "no memory for the screen save areas");
  VideoBuffer = IsMonochromeMode(ConsoleModeByte()) ? &Pc().mono_page : &Pc().colour_page;
  RightMargin = kScreenColumns;
  LeftMargin = 1;
}

void WriteAt(uint8_t row, uint8_t column, const ShortText& text, uint8_t colour, ScreenImage*& target) {
  // The row may run past 25 while the text wraps, so it is wider than the column.
  uint16_t r = row;
  uint8_t c = column;
  for (int i = 1; i <= text.length && text[i] != 0; ++i) {
    PutCell(target, r, c, text[i], ColourAttribute(colour));
    ++c;
    if (c > RightMargin) {
      c = LeftMargin;
      ++r;
    }
  }
}

void FillScreen(uint8_t colour, ScreenImage*& target) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) PutCell(target, r, c, ' ', ColourAttribute(colour));
  }
}

void FillRect(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right, uint8_t colour,
              uint8_t fill, ScreenImage*& target) {
  // Crossed corners give empty loops; cells past row 25 or column 80 have no address.
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) PutCell(target, r, c, fill, ColourAttribute(colour));
  }
}

void GotoCell(int row, int column) {
  const int width = RightMargin - LeftMargin + 1;
  if (width > 0) {
    while (column > RightMargin) {
      ++row;
      column -= width;
    }
  }
  ConsoleGotoXY(column, row);
}

void CursorNormal() {
  if (IsMonochromeMode(ConsoleModeByte())) {
    ConsoleSetCursorType(12, 13);
  } else {
    ConsoleSetCursorType(6, 7);
  }
}

void CursorHide() { ConsoleSetCursorType(32, 32); }

// The line editor asks for a block or a line by insert mode; this program keeps the normal
// shape in both, so the lines it is given are not used.
void SetCursor(uint8_t, uint8_t) { CursorNormal(); }
