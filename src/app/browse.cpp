#include "app/browse.h"

#include "isis/record_reader.h"
#include "platform/pc_keys.h"
#include "present/facts_windows.h"
#include "present/record_display.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/screen_store.h"
#include "screen/screen_writer.h"

namespace {

uint8_t UpperKey(uint8_t key) { return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 0x20) : key; }

// The menu names neither Enter nor L; both work all the same. "Nº" is N and byte A7h.
const ShortText& MenuLine() {
  static const ShortText line =
      PadRight(MakeText(" X - Sai     A - Anterior      N - N\xA7 MFN   D - Dados Base"), ' ', 80);
  return line;
}

void DrawStatusFields(const DatabaseHandle& db, int32_t current_mfn) {
  WriteAt(25, 1, MenuLine(), colour::kMenu, VideoBuffer);
  WriteAt(1, 70, MakeText(CurrentStatus(db) == 0 ? "Ativo  " : "Inativo"), colour::kStatus, VideoBuffer);
  ShortText position = NumberText(current_mfn, 0);
  AppendChar(position, '/');
  Append(position, NumberText(static_cast<int32_t>(LastMfn(db)), 0));
  Append(position, "    ");
  WriteAt(25, 65, position, colour::kName, VideoBuffer);
}

}  // namespace

void Browse(DatabaseHandle& db, int32_t& current_mfn, ShortText& entry_text, uint16_t& conv_code,
            uint8_t start_row) {
  SaveScreen(1, VideoBuffer);
  FillScreen(colour::kBackground, VideoBuffer);
  uint8_t menu_key = ' ';
  if (NextMfn(db) == 1) {
    ShowFactsWindow(db);
    menu_key = ConsoleReadKey();
  }
  for (;;) {
    if (current_mfn <= 0) break;
    if (current_mfn >= NextMfn(db)) break;
    if (menu_key == 'X') break;
    if (menu_key != 'D' && menu_key != 'L') {
      ReadRecord(current_mfn, false, db);
      ShowRecord(db);
    }
    DrawStatusFields(db, current_mfn);
    GotoCell(25, 79);
    menu_key = UpperKey(ConsoleReadKey());
    switch (menu_key) {
      case key::kEnter:
        ++current_mfn;  // at most NextMfn, which the next pass ends on
        break;
      case 'A':
        --current_mfn;
        break;
      case 'N':
        MfnEntryDialog(db, current_mfn, entry_text, conv_code);
        break;
      case 'D':
        ShowFactsWindow(db);
        break;
      case 'L':
        ShowSpaceWindow(db);
        break;
      default:
        break;
    }
  }
  RestoreScreen(1, VideoBuffer);
  GotoCell(start_row, 1);
}
