#include "present/facts_windows.h"

#include "screen/console.h"
#include "screen/screen_writer.h"
#include "screen/windows.h"

namespace {

// Both windows share the frame: rows 10 to 20, columns 5 to 60, growing in 1 ms steps.
void OpenFactsFrame() { OpenWindow(10, 5, 20, 60, 1, 2, 1, 1, VideoBuffer); }

void WriteName(const DatabaseHandle& db) {
  WriteAt(12, 7, MakeText("Base de Dados : "), 1, VideoBuffer);
  WriteAt(12, 23, PadRight(db.BaseName, ' ', 13), 16, VideoBuffer);
}

ShortText Digits2(int value) { return PadLeft(NumberText(value, 0), '0', 2); }

// A byte count as decimal text. Files past 2 GiB would turn negative in 32 bits; the true
// figure still fits the 20 columns.
ShortText ByteCountText(int64_t bytes) {
  uint8_t digits[24];
  int n = 0;
  uint64_t v = bytes < 0 ? 0 : static_cast<uint64_t>(bytes);
  do {
    digits[n++] = static_cast<uint8_t>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  ShortText out;
  while (n > 0) AppendChar(out, digits[--n]);
  return out;
}

}  // namespace

void ShowFactsWindow(DatabaseHandle& db) {
  OpenFactsFrame();
  WriteName(db);
  WriteAt(14, 7, MakeText("Numero Registros     : "), 1, VideoBuffer);
  WriteAt(14, 32, PadLeft(NumberText(static_cast<int32_t>(LastMfn(db)), 0), ' ', 20), 11,
          VideoBuffer);
  WriteAt(15, 7, MakeText("Tamanho Arquivo MST  : "), 1, VideoBuffer);
  WriteAt(15, 32, PadLeft(ByteCountText(MstBlockCount(db) * kBlockSize), ' ', 20), 11, VideoBuffer);
  WriteAt(15, 53, MakeText("bytes"), 1, VideoBuffer);
  WriteAt(16, 53, MakeText("bytes"), 1, VideoBuffer);
  WriteAt(14, 53, MakeText("MFN(s)"), 1, VideoBuffer);
  WriteAt(16, 7, MakeText("Tamanho Arquivo XRF  : "), 1, VideoBuffer);
  WriteAt(16, 32, PadLeft(ByteCountText(XrfBlockCount(db) * kBlockSize), ' ', 20), 11, VideoBuffer);
  WriteAt(17, 7, MakeText("Data ultima alteracao: "), 1, VideoBuffer);
  const FileStamp stamp = ConsoleFileStamp(db.MstFile.fd);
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
  WriteAt(17, 32, PadLeft(when, ' ', 20), 11, VideoBuffer);
}

void ShowSpaceWindow(DatabaseHandle& db) {
  OpenFactsFrame();
  WriteName(db);
  WriteAt(14, 7, MakeText("Prox. Bloco/Offset  MST : "), 1, VideoBuffer);
  ShortText next = NumberText(db.Control.NextBlock, 0);
  AppendChar(next, '/');
  Append(next, NumberText(db.Control.NextOffset, 0));
  WriteAt(14, 32, PadLeft(next, ' ', 20), 12, VideoBuffer);
  WriteAt(15, 7, MakeText("N\xA7 blocos existentes    : "), 1, VideoBuffer);
  WriteAt(15, 32, PadLeft(ByteCountText(MstBlockCount(db)), ' ', 20), 12, VideoBuffer);
  WriteAt(17, 11, MakeText("Se o arquivo MST esta' exageradamente grande"), 1, VideoBuffer);
  WriteAt(18, 11, MakeText("para o numero de MFN's, reorganize a base."), 1, VideoBuffer);
  ShortText now = MakeText("Sao: ");
  Append(now, TimeText());
  WriteAt(20, 32, now, 1, VideoBuffer);
}
