// The input field on the screen: its cells written one by one straight into the VideoBuffer,
// going on at LeftMargin of the next row after RightMargin, and the console's cursor on the
// cell being edited. Cells that would lie off the 80 × 25 screen are skipped, never written.
#include "editor/field_edit.h"

#include "platform/cell_text.h"
#include "screen/screen_writer.h"

namespace {

// With the stop key Ctrl-E the field hides what is typed.
constexpr uint8_t kMaskingStopKey = 5;
constexpr uint8_t kMaskChar = '*';

}  // namespace

void DrawField(const FieldEdit& edit) {
  // Rows and columns are held wider than a byte: a field that starts far right or runs long
  // must wrap onto later rows, not wrap around the byte onto cells of its own row.
  int r = edit.Row;
  int c = edit.Column;
  const int span = RightMargin - LeftMargin + 1;
  // A starting column past the margin starts on a later row, as GotoCell takes it.
  while (span > 0 && c > RightMargin) {
    c -= span;
    ++r;
  }
  ShortText cell;
  cell.length = 1;
  // What is typed is the user's text, shown in the code page the user chose.
  const UserTextWrites user_text;
  for (int k = 1; k <= edit.Width; ++k) {
    if (c > RightMargin) {
      c = LeftMargin;
      ++r;
    }
    if (r >= 1 && r <= kScreenRows && c >= 1 && c <= kScreenColumns) {
      const bool masked = edit.StopKey == kMaskingStopKey && k <= edit.TextLen;
      cell.bytes[0] = masked ? kMaskChar : edit.EditBuffer[k];
      WriteAt(static_cast<uint8_t>(r), static_cast<uint8_t>(c), cell, edit.Colour, VideoBuffer);
    }
    ++c;
  }
}

void PlaceFieldCursor(const FieldEdit& edit) {
  // GotoCell wraps the column over the margins row by row, the path DrawField takes; a place
  // off the screen leaves the cursor where it was.
  GotoCell(edit.Row, edit.Column + edit.CursorPos - 1);
}
