#include "present/record_display.h"

#include "isis/record_reader.h"
#include "screen/console.h"

namespace {

constexpr int kPieceWidth = 70;

// One group: the tag's lines, the text cut into pieces of 70. The "." follows the piece on
// which the rest first falls below 0, so a text of exactly 70, 140 or 210 ends with a line
// of six blanks and the ".".
void WriteGroup(const ShortText& group, int16_t tag) {
  const ShortText tag_text = NumberText(tag, 0);
  const int length = TextLength(group);
  ConsoleWrite("  ");
  ConsoleWrite(tag_text);
  ConsoleWrite(": ");
  if (length < kPieceWidth) {
    ConsoleWrite(group);
    ConsoleWrite(".");
    ConsoleLineEnd();
    return;
  }
  for (int piece_start = 0;; piece_start += kPieceWidth) {
    const int rest = length - kPieceWidth - piece_start;
    if (piece_start > 0) ConsoleWrite("      ");
    ConsoleWrite(Substring(group, static_cast<uint8_t>(piece_start + 1), kPieceWidth));
    if (rest < 0) {
      ConsoleWrite(".");
      ConsoleLineEnd();
      return;
    }
    ConsoleLineEnd();
  }
}

}  // namespace

void ShowRecord(const DatabaseHandle& db) {
  ConsoleClear();
  const RecordStatus status = CurrentStatus(db);
  if (status == 2 || status == 3) return;
  ConsoleWrite("MFN : ");
  ConsoleWrite(NumberText(db.Leader.Mfn, 0));
  ConsoleWrite(".");
  ConsoleLineEnd();
  const int count = FieldCount(db);
  ShortText group;
  for (int i = 1; i <= count; ++i) {
    Append(group, FieldText(static_cast<uint8_t>(i), db));
    const int16_t tag = db.Fields.Entries[i - 1].Tag;
    if (i < count && db.Fields.Entries[i].Tag == tag) {
      Append(group, "; ");
      continue;
    }
    WriteGroup(group, tag);
    group.length = 0;
  }
}
