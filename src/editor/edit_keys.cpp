// What each key does to the edit: typed characters (overwritten or inserted), the editing and
// cursor keys, and the shifting of the buffer under insertions and deletions. Keys that
// cannot act ring the bell through the console's text output.
#include <algorithm>

#include "editor/field_edit.h"
#include "platform/pc_keys.h"
#include "screen/console.h"

namespace {

constexpr uint8_t kBlank = ' ';
// Up and Down move by one screen row of the field.
constexpr int16_t kRowLength = 80;

void Bell() {
  static const uint8_t kBell = 7;
  ConsoleWriteBytes(&kBell, 1);
}

void MoveToStartOfWordBefore(FieldEdit& edit) {
  if (edit.CursorPos > 1) --edit.CursorPos;
  while (edit.CursorPos > 1 && edit.EditBuffer[edit.CursorPos - 1] != kBlank) --edit.CursorPos;
}

// Stops on the last character of the text at the latest, never after it.
void MoveToStartOfNextWord(FieldEdit& edit) {
  const auto may_move = [&edit] {
    return edit.CursorPos < edit.WordLimit && edit.CursorPos < edit.TextLen;
  };
  if (may_move()) ++edit.CursorPos;
  // The limits are tested before the character: on the first cell there is no character
  // before the cursor to look at, and the limits stop the cursor there anyway.
  while (may_move() && edit.EditBuffer[edit.CursorPos - 1] != kBlank) ++edit.CursorPos;
}

}  // namespace

void ShiftBuffer(FieldEdit& edit, int16_t at, uint8_t ch) {
  if (at < 1 || at > kEditPositions) return;
  uint8_t* buffer = edit.EditBuffer;
  if (ch != 0) {
    // In a buffer already full the last character has nowhere to go and drops off.
    const int last = std::min<int>(edit.TextLen, kEditPositions - 1);
    for (int i = last; i >= at; --i) buffer[i + 1] = buffer[i];
    buffer[at] = ch;
    const int after_end = last + 2;
    if (after_end <= kEditPositions) buffer[after_end] = edit.FillChar;
    return;
  }
  if (at > edit.TextLen) return;
  for (int i = at; i < edit.TextLen; ++i) buffer[i] = buffer[i + 1];
  buffer[edit.TextLen] = edit.FillChar;
}

void TypeChar(FieldEdit& edit) {
  if (edit.LastKey == edit.StopKey) return;  // not stored: the loop ends on it
  if (edit.InsertMode) {
    ShiftBuffer(edit, edit.CursorPos, edit.LastKey);
    if (edit.TextLen < kEditPositions) ++edit.TextLen;
  } else {
    edit.EditBuffer[edit.CursorPos] = edit.LastKey;
    if (edit.CursorPos > edit.TextLen) edit.TextLen = edit.CursorPos;
  }
  ++edit.CursorPos;
  // A stored character never ends the edit, whatever its code.
  edit.LastKey = 0;
}

void EditKey(FieldEdit& edit) {
  if (edit.LastKey == 0) edit.LastKey = ConsoleReadKey();
  switch (edit.LastKey) {
    case key::kBackspace:
      if (edit.CursorPos <= 1) {
        Bell();
      } else {
        --edit.CursorPos;
        ShiftBuffer(edit, edit.CursorPos, 0);
        --edit.TextLen;
      }
      break;
    case scan::kLeft:
      // Whether this ends the edit is the loop's to decide.
      --edit.CursorPos;
      break;
    case scan::kRight:
      if (edit.CursorPos < edit.TextLen + 1) {
        ++edit.CursorPos;
      } else {
        Bell();
      }
      break;
    case scan::kHome:
      edit.CursorPos = 1;
      break;
    case scan::kEnd:
      edit.CursorPos = static_cast<int16_t>(edit.TextLen + 1);
      break;
    case scan::kDown:
      edit.CursorPos = static_cast<int16_t>(edit.CursorPos + kRowLength);
      if (edit.CursorPos > edit.TextLen) edit.CursorPos = static_cast<int16_t>(edit.TextLen + 1);
      // Down in a full field stays on its last cell rather than ending the edit.
      if (edit.CursorPos == edit.Width + 1) edit.CursorPos = edit.Width;
      break;
    case scan::kUp:
      edit.CursorPos = static_cast<int16_t>(edit.CursorPos - kRowLength);
      if (edit.CursorPos < 1) edit.CursorPos = 1;
      break;
    case scan::kDel:
      if (edit.CursorPos <= edit.TextLen) {
        ShiftBuffer(edit, edit.CursorPos, 0);
        --edit.TextLen;
      }
      break;
    case scan::kCtrlLeft:
      MoveToStartOfWordBefore(edit);
      break;
    case scan::kCtrlRight:
      MoveToStartOfNextWord(edit);
      break;
    case scan::kF6:
      // Cuts the text from the cursor on; the cursor goes back onto the last character kept.
      if (edit.CursorPos > 1) {
        for (int i = edit.CursorPos; i <= edit.Width; ++i) edit.EditBuffer[i] = edit.FillChar;
        edit.TextLen = static_cast<int16_t>(edit.CursorPos - 1);
        --edit.CursorPos;
      }
      break;
    case scan::kIns:
      edit.InsertMode = !edit.InsertMode;
      break;
    default:
      // The code stays in LastKey: the terminating keys and a stop key below 31 end the
      // edit on it, all others are ignored.
      break;
  }
}
