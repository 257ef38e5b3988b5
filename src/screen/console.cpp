#include "screen/console.h"

#include <cstring>

#include "platform/halt.h"
#include "platform/machine.h"
#include "screen/screen_cell.h"

namespace {

struct ConsoleState {
  uint8_t attribute;
  uint8_t pending_scan;
  bool scan_pending;
};

ConsoleState g_console;
RowStore* g_scrolled_rows = nullptr;

// The console keeps its cursor on the grid, so every cell it writes has an address.
uint8_t* Cell(int row, int column) { return ScreenCell(DisplayedImage(Pc()), row, column); }

void ScrollUp() {
  uint8_t* page = DisplayedPage(Pc());
  if (g_scrolled_rows != nullptr) KeepRow(*g_scrolled_rows, page);
  std::memmove(page, page + kRowBytes, kRowBytes * (kScreenRows - 1));
  for (int c = 1; c <= kScreenColumns; ++c) {
    uint8_t* cell = Cell(kScreenRows, c);
    cell[0] = ' ';
    cell[1] = g_console.attribute;
  }
}

void LineFeed() {
  Machine& pc = Pc();
  if (pc.cursor_row >= kScreenRows) {
    ScrollUp();
    pc.cursor_row = kScreenRows;
  } else {
    ++pc.cursor_row;
  }
}

void PutByte(uint8_t byte) {
  Machine& pc = Pc();
  switch (byte) {
    case 7:
      CurrentHost().Bell();
      return;
    case 8:
      if (pc.cursor_column > 1) --pc.cursor_column;
      return;
    case 10:
      LineFeed();
      return;
    case 13:
      pc.cursor_column = 1;
      return;
    default:
      break;
  }
  uint8_t* cell = Cell(pc.cursor_row, pc.cursor_column);
  cell[0] = byte;
  cell[1] = g_console.attribute;
  if (pc.cursor_column >= kScreenColumns) {
    pc.cursor_column = 1;
    LineFeed();
  } else {
    ++pc.cursor_column;
  }
}

void WriteRaw(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) PutByte(bytes[i]);
  CurrentHost().PlainText(bytes, count);
}

[[noreturn]] void CtrlBreak() {
  static const uint8_t kCaret[] = {'^', 'C', 13, 10};
  WriteRaw(kCaret, sizeof kCaret);
  Halt(exit_code::kCtrlBreak);
}

void CheckBreak() {
  if (CurrentHost().BreakPending()) {
    CurrentHost().ReadKey();  // the break is taken, not left for a later read
    CtrlBreak();
  }
}

}  // namespace

void ConsoleStartup() {
  Machine& pc = Pc();
  g_console = ConsoleState{};
  g_scrolled_rows = nullptr;
  if (!IsMonochromeMode(pc.mode_byte) && pc.mode_byte > kColourTextMode) pc.mode_byte = kColourTextMode;
  if (pc.cursor_row < 1 || pc.cursor_row > kScreenRows || pc.cursor_column < 1 ||
      pc.cursor_column > kScreenColumns) {
    // The cell under the cursor cannot be read: the usual grey on black.
    g_console.attribute = 0x07;
    if (pc.cursor_row < 1 || pc.cursor_row > kScreenRows) pc.cursor_row = 1;
    if (pc.cursor_column < 1 || pc.cursor_column > kScreenColumns) pc.cursor_column = 1;
  } else {
    g_console.attribute = Cell(pc.cursor_row, pc.cursor_column)[1] & 0x7F;
  }
}

void ConsoleKeepScrolledRows(RowStore* store) { g_scrolled_rows = store; }

void ConsoleClear() {
  CheckBreak();
  uint8_t* page = DisplayedPage(Pc());
  for (int i = 0; i < kScreenImageBytes; i += 2) {
    page[i] = ' ';
    page[i + 1] = g_console.attribute;
  }
  Pc().cursor_row = 1;
  Pc().cursor_column = 1;
}

void ConsoleWrite(const ShortText& text) { ConsoleWriteBytes(text.bytes, text.length); }

void ConsoleWrite(std::string_view text) {
  ConsoleWriteBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void ConsoleWriteBytes(const uint8_t* bytes, size_t count) {
  CheckBreak();
  WriteRaw(bytes, count);
}

void ConsoleLineEnd() {
  static const uint8_t kLineEnd[] = {13, 10};
  ConsoleWriteBytes(kLineEnd, sizeof kLineEnd);
}

uint8_t ConsoleReadKey() {
  if (g_console.scan_pending) {
    g_console.scan_pending = false;
    return g_console.pending_scan;
  }
  CurrentHost().Show(Pc());
  const KeyEvent key = CurrentHost().ReadKey();
  if (key.ctrl_break) CtrlBreak();
  if (key.code == 0) {
    g_console.pending_scan = key.scan;
    g_console.scan_pending = true;
  }
  return key.code;
}

uint8_t ConsoleCursorRow() { return Pc().cursor_row; }
uint8_t ConsoleCursorColumn() { return Pc().cursor_column; }

void ConsoleGotoXY(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  Pc().cursor_row = static_cast<uint8_t>(row);
  Pc().cursor_column = static_cast<uint8_t>(column);
}

void ConsolePause(uint16_t milliseconds) {
  if (milliseconds == 0) return;
  CurrentHost().Show(Pc());
  CurrentHost().Pause(milliseconds);
}

bool ConsoleShowsMotion() { return CurrentHost().ShowsMotion(); }

void ConsoleToneOn(uint16_t hertz) { CurrentHost().ToneOn(hertz); }
void ConsoleToneOff() { CurrentHost().ToneOff(); }
TimeOfDay ConsoleTimeOfDay() { return CurrentHost().Now(); }

FileStamp ConsoleFileStamp(int fd) {
  FileStamp stamp{};
  // A DOS stamp of all zero bits reads as day 0, month 0 of 1980 at midnight.
  if (!CurrentHost().FileChanged(fd, &stamp)) stamp = FileStamp{1980, 0, 0, 0, 0, 0};
  return stamp;
}

uint8_t ConsoleModeByte() { return Pc().mode_byte; }

void ConsoleSetCursorType(uint8_t start_line, uint8_t end_line) {
  Pc().cursor_start_line = start_line;
  Pc().cursor_end_line = end_line;
}

uint8_t ConsoleAttribute() { return g_console.attribute; }

void ConsoleShow() { CurrentHost().Show(Pc()); }
