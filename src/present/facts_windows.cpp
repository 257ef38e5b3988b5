/*
 * Draws two windows of database facts into VideoBuffer, both on the same frame and with the name
 * on row 12. The figures below it are padded on the left to 20 characters from column 32, so they
 * end flush at column 51 and leave column 53 free for a unit. File sizes are block counts times
 * the block size.
 */
#include "present/facts_windows.h"

#include "screen/colours.h"
#include "screen/console.h"
#include "screen/screen_writer.h"
#include "screen/windows.h"

namespace {

// Both windows share the frame: rows 10 to 20, columns 5 to 60, growing in 1 ms steps.
void OpenFactsFrame() { OpenWindow(10, 5, 20, 60, 1, 2, colour::kWindow, 1, VideoBuffer); }

void WriteName(const DatabaseHandle& db) {
  WriteAt(12, 7, MakeText("Base de Dados : "), colour::kWindow, VideoBuffer);
  // The label's 16 characters fill columns 7 to 22, so the name follows it directly.
  WriteAt(12, 23, PadRight(db.BaseName, ' ', 13), colour::kName, VideoBuffer);
}

// Pads with a zero for dates and times: 7 becomes "07".
ShortText Digits2(int value) { return PadLeft(NumberText(value, 0), '0', 2); }

// A byte count as decimal text. Files past 2 GiB would turn negative in 32 bits; the true
// figure still fits the 20 columns.
ShortText ByteCountText(int64_t bytes) {
  uint8_t digits[24];
  int n = 0;
  // A negative count is shown as 0.
  uint64_t v = bytes < 0 ? 0 : static_cast<uint64_t>(bytes);
  // Digits come out lowest first and are appended in reverse: 1536 is stored as 6, 3, 5, 1.
  // Testing after the step gives zero its one digit.
  do {
    digits[n++] = static_cast<uint8_t>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  ShortText out;
  while (n > 0) AppendChar(out, digits[--n]);
  return out;
}

}  // namespace

void ShowFactsWindow(const DatabaseHandle& db) {
  OpenFactsFrame();
  WriteName(db);
  WriteAt(14, 7, MakeText("Numero Registros     : "), colour::kWindow, VideoBuffer);
  WriteAt(14, 32, PadLeft(NumberText(static_cast<int32_t>(LastMfn(db)), 0), ' ', 20), colour::kMenu,
          VideoBuffer);
  WriteAt(15, 7, MakeText("Tamanho Arquivo MST  : "), colour::kWindow, VideoBuffer);
  WriteAt(15, 32, PadLeft(ByteCountText(MstBlockCount(db) * kBlockSize), ' ', 20), colour::kMenu, VideoBuffer);
  WriteAt(15, 53, MakeText("bytes"), colour::kWindow, VideoBuffer);
  WriteAt(16, 53, MakeText("bytes"), colour::kWindow, VideoBuffer);
  WriteAt(14, 53, MakeText("MFN(s)"), colour::kWindow, VideoBuffer);
  WriteAt(16, 7, MakeText("Tamanho Arquivo XRF  : "), colour::kWindow, VideoBuffer);
  WriteAt(16, 32, PadLeft(ByteCountText(XrfBlockCount(db) * kBlockSize), ' ', 20), colour::kMenu, VideoBuffer);
  WriteAt(17, 7, MakeText("Data ultima alteracao: "), colour::kWindow, VideoBuffer);
  // Taken through the descriptor already open, so no path is needed.
  const FileStamp stamp = ConsoleFileStamp(db.MstFile.fd);
  // With a four-digit year the text is 10 + 2 + 8 = 20 characters, as in "05/03/1994  09:07:02",
  // which just fills the field.
  ShortText when = Digits2(stamp.day);
  AppendChar(when, '/');
  Append(when, Digits2(stamp.month));
  AppendChar(when, '/');
  Append(when, NumberText(stamp.year, 0));
  Append(when, "  ");
  Append(when, Digits2(stamp.hour));
  AppendChar(when, ':');
  Append(when, Digits2(stamp.minute));
  AppendChar(when, ':');
  Append(when, Digits2(stamp.second));
  WriteAt(17, 32, PadLeft(when, ' ', 20), colour::kMenu, VideoBuffer);
}

void ShowSpaceWindow(const DatabaseHandle& db) {
  OpenFactsFrame();
  WriteName(db);
  WriteAt(14, 7, MakeText("Prox. Bloco/Offset  MST : "), colour::kWindow, VideoBuffer);
  // Block 12 with offset 340 reads "12/340".
  ShortText next = NumberText(db.Control.NextBlock, 0);
  AppendChar(next, '/');
  Append(next, NumberText(db.Control.NextOffset, 0));
  WriteAt(14, 32, PadLeft(next, ' ', 20), colour::kSpaceFacts, VideoBuffer);
  // In code page 437 byte A7h is the sign "º"; the blank after it also ends the hex escape.
  WriteAt(15, 7, MakeText("N\xA7 blocos existentes    : "), colour::kWindow, VideoBuffer);
  WriteAt(15, 32, PadLeft(ByteCountText(MstBlockCount(db)), ' ', 20), colour::kSpaceFacts, VideoBuffer);
  WriteAt(17, 11, MakeText("Se o arquivo MST esta' exageradamente grande"), colour::kWindow, VideoBuffer);
  WriteAt(18, 11, MakeText("para o numero de MFN's, reorganize a base."), colour::kWindow, VideoBuffer);
  ShortText now = MakeText("Sao: ");
  Append(now, TimeText(ConsoleTimeOfDay()));
  // Row 20 is the frame's last row, so the time sits on the window's bottom edge.
  WriteAt(20, 32, now, colour::kWindow, VideoBuffer);
}
