#include "present/record_display.h"

#include "charset/screen_code_page.h"
#include "present/record_lines.h"
#include "screen/console.h"

namespace {

struct ConsoleSink {
  void Write(std::string_view text) { ConsoleWrite(text); }
  // Field texts: in the code page the screen shows them in.
  void Write(const uint8_t* bytes, size_t count) { ConsoleWriteText(bytes, count); }
  void WriteNumber(int32_t value) { ConsoleWrite(NumberText(value, 0)); }
  void LineEnd() { ConsoleLineEnd(); }
};

long g_listings = 0;

}  // namespace

long RecordListings() { return g_listings; }
void ResetRecordListings() { g_listings = 0; }

void ShowRecord(const DatabaseHandle& db) {
  ++g_listings;
  ConsoleClear();
  // Physically deleted and absent records leave the cleared screen alone.
  const RecordStatus status = CurrentStatus(db);
  if (status == 2 || status == 3) return;
  ConsoleSink sink;
  ListRecordLines(db, sink,
                  ScreenCodePageInUse().kind == CodePageKind::kUtf8 ? TextCut::kUtf8 : TextCut::kBytes);
}
