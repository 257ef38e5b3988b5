// The input field's loop: keys are read and acted on until a terminating key, the stop key or
// the cursor leaving the last cell ends the edit; then the text is handed back (or not) and
// the ending key becomes the result code. The set of terminating keys is fixed at start-up.
#include "editor/input_field.h"

#include <cstring>

#include "editor/field_edit.h"
#include "platform/pc_keys.h"
#include "screen/console.h"
#include "screen/screen_writer.h"

namespace {

// A set over the 256 key codes; extended keys are in it by their scan code.
bool TerminatorKeys[256];

// Insert mode asks for a taller cursor than overwrite mode; the screen writer shows the
// normal shape for both.
constexpr uint8_t kCursorStart = 0, kInsertCursorEnd = 7, kOverwriteCursorEnd = 1;

bool Ended(const FieldEdit& edit) {
  return TerminatorKeys[edit.LastKey] || edit.CursorPos >= edit.Width + 1 ||
         edit.LastKey == edit.StopKey;
}

}  // namespace

void EditorStartup() {
  std::memset(TerminatorKeys, 0, sizeof TerminatorKeys);
  for (uint8_t code : {key::kTab, key::kEnter, key::kEsc, scan::kF1, scan::kF2, scan::kLeft,
                       scan::kRight, scan::kPgDn}) {
    TerminatorKeys[code] = true;
  }
}


void StartEdit(FieldEdit& edit, uint8_t row, int16_t column, int16_t word_limit, int16_t width,
               uint8_t colour, uint8_t fill_char, uint8_t stop_key, const ShortText& text) {
  edit.Row = row;
  edit.Column = column;
  edit.WordLimit = word_limit;
  // Wider fields would show and hand back more than a ShortText holds.
  edit.Width = width > kMaxFieldWidth ? static_cast<int16_t>(kMaxFieldWidth) : width;
  edit.Colour = colour;
  edit.FillChar = fill_char;
  edit.StopKey = stop_key;
  edit.CursorPos = 1;
  edit.TextLen = text.length;
  edit.LastKey = 0;
  edit.InsertMode = false;
  edit.EditBuffer[0] = fill_char;
  std::memcpy(edit.EditBuffer + 1, text.bytes, text.length);
  std::memset(edit.EditBuffer + 1 + text.length, fill_char,
              static_cast<size_t>(kEditPositions - text.length));
}

ShortText ReturnText(const FieldEdit& edit) {
  ShortText text;
  for (int i = 1; i <= edit.TextLen && i <= edit.Width; ++i) AppendChar(text, edit.EditBuffer[i]);
  return text;
}

uint8_t EditField(uint8_t row, int16_t column, int16_t word_limit, int16_t width, uint8_t colour,
                  uint8_t fill_char, uint8_t stop_key, ShortText& text) {
  FieldEdit edit;
  StartEdit(edit, row, column, word_limit, width, colour, fill_char, stop_key, text);

  // The tests run before the first key too: a field without cells or a stop key of 0 ends
  // at once.
  while (!Ended(edit)) {
    DrawField(edit);
    SetCursor(kCursorStart, edit.InsertMode ? kInsertCursorEnd : kOverwriteCursorEnd);
    PlaceFieldCursor(edit);
    edit.LastKey = ConsoleReadKey();
    if (edit.LastKey >= 31) {
      TypeChar(edit);
      continue;
    }
    EditKey(edit);
    // Left ends the edit only when it lands on the first cell (or before it); Right only
    // when it has left the last cell.
    if (edit.LastKey == scan::kLeft && edit.CursorPos > 1) edit.LastKey = 0;
    if (edit.LastKey == scan::kRight && edit.CursorPos < edit.Width + 1) edit.LastKey = 0;
  }

  DrawField(edit);
  uint8_t result;
  if (edit.LastKey == scan::kF2) {
    for (int i = 1; i <= edit.TextLen; ++i) edit.EditBuffer[i] = edit.FillChar;
    DrawField(edit);
    text = ShortText{};
    result = 2;
  } else if (edit.LastKey == scan::kF1) {
    text = ReturnText(edit);
    result = 1;
  } else if (edit.LastKey == key::kEsc) {
    // The caller's text stays, though the field still shows the edit.
    result = 3;
  } else if (edit.LastKey == key::kTab || edit.LastKey == scan::kLeft) {
    text = ReturnText(edit);
    result = 4;
  } else if (edit.LastKey == scan::kPgDn) {
    text = ReturnText(edit);
    result = 5;
  } else if (edit.LastKey == edit.StopKey) {
    text = ReturnText(edit);
    result = 6;
  } else {
    text = ReturnText(edit);
    result = 0;
  }
  DrawField(edit);
  return result;
}
