#include "screen/console.h"

#include <cstring>

#include "platform/cell_text.h"
#include "charset/char_width.h"
#include "charset/utf8.h"
#include "charset/cp437.h"
#include "platform/halt.h"
#include "platform/machine.h"
#include "screen/screen_cell.h"

namespace {

struct ConsoleState {
  uint8_t attribute;
  uint8_t pending_scan;
  bool scan_pending;
  unsigned scrolls;  // rows scrolled so far, so that a cell index taken before a scroll can follow it
};

ConsoleState g_console;
RowStore* g_scrolled_rows = nullptr;

// The console keeps its cursor on the grid, so every cell it writes has an address.
uint8_t* Cell(int row, int column) { return ScreenCell(DisplayedImage(Pc()), row, column); }

// Fills one row of 80 cells with blanks in `attribute`, four cells a copy.
void BlankRow(uint8_t* row, uint8_t attribute) {
  const uint8_t four[8] = {' ', attribute, ' ', attribute, ' ', attribute, ' ', attribute};
  static_assert(kRowBytes % sizeof four == 0);
  for (int i = 0; i < kRowBytes; i += static_cast<int>(sizeof four)) std::memcpy(row + i, four, sizeof four);
}

void ScrollUp() {
  uint8_t* page = DisplayedPage(Pc());
  if (g_scrolled_rows != nullptr) {
    if (CharacterLayerOn()) {
      KeepRow(*g_scrolled_rows, page, DisplayedImage(Pc())->text);
    } else {
      KeepRow(*g_scrolled_rows, page);
    }
  }
  // Moved through a copy aside: two plain copies stay quick where a sanitizer's overlapping
  // move goes a byte at a time, and a long listing scrolls on every line. The copy is reached
  // through a pointer the compiler cannot see through, or it would join the two copies into
  // that one move again.
  uint8_t rows[kRowBytes * (kScreenRows - 1)];
  uint8_t* volatile aside = rows;
  std::memcpy(aside, page + kRowBytes, sizeof rows);
  std::memcpy(page, aside, sizeof rows);
  ++g_console.scrolls;
  if (CharacterLayerOn()) {
    CellText* text = DisplayedImage(Pc())->text;
    std::memmove(text, text + kScreenColumns, sizeof(CellText) * kScreenColumns * (kScreenRows - 1));
    for (int c = 0; c < kScreenColumns; ++c) text[(kScreenRows - 1) * kScreenColumns + c] = CellText{};
  }
  BlankRow(page + (kScreenRows - 1) * kRowBytes, g_console.attribute);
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

// Returns the index of the cell written (see CellIndex), or -1 for the bytes the console acts on.
int PutByte(uint8_t byte) {
  Machine& pc = Pc();
  switch (byte) {
    case 7:
      CurrentHost().Bell();
      return -1;
    case 8:
      if (pc.cursor_column > 1) --pc.cursor_column;
      return -1;
    case 10:
      LineFeed();
      return -1;
    case 13:
      pc.cursor_column = 1;
      return -1;
    default:
      break;
  }
  uint8_t* cell = Cell(pc.cursor_row, pc.cursor_column);
  cell[0] = byte;
  cell[1] = g_console.attribute;
  const int index = CellIndex(pc.cursor_row, pc.cursor_column);
  NoteDirectWrite(DisplayedImage(pc), index, byte);
  if (pc.cursor_column >= kScreenColumns) {
    pc.cursor_column = 1;
    LineFeed();
  } else {
    ++pc.cursor_column;
  }
  return index;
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
  // One row filled, then copied to the others.
  BlankRow(page, g_console.attribute);
  for (int r = 1; r < kScreenRows; ++r) std::memcpy(page + r * kRowBytes, page, kRowBytes);
  if (CharacterLayerOn()) {
    CellText* text = DisplayedImage(Pc())->text;
    std::memset(text, 0, sizeof(CellText) * kScreenCells);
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

namespace {

// The cell `index` after the scrolls since `scrolls_then`, or -1 once it has left the screen.
int FollowScrolls(int index, unsigned scrolls_then) {
  if (index < 0) return -1;
  const long moved = static_cast<long>(g_console.scrolls - scrolls_then) * kScreenColumns;
  return index - moved >= 0 ? static_cast<int>(index - moved) : -1;
}

void SetCellText(int index, char32_t code_point) {
  if (index >= 0) DisplayedImage(Pc())->text[index] = CellText{{code_point, 0, 0, 0}};
}

// A combining mark joins the character in cell `index`, up to three marks a cell.
void AddMark(int index, char32_t mark) {
  CellText& text = DisplayedImage(Pc())->text[index];
  // A cell that shows its byte's glyph gets that glyph as the base the mark sits on.
  if (text.points[0] == 0) {
    const uint8_t byte = DisplayedPage(Pc())[index * 2];
    text.points[0] = byte >= 0x20 && byte != 0x7F ? kCp437Glyph[byte] : U' ';
  }
  for (char32_t& point : text.points) {
    if (point == 0) {
      point = mark;
      return;
    }
  }
}

// The video memory's byte for a character that the character layer shows: its CP437 byte when
// it has one, for anything that reads the bytes alone.
uint8_t VideoByteOf(char32_t code_point) {
  const int byte = Cp437FromUnicode(code_point);
  return byte >= 0x20 && byte != 0x7F ? static_cast<uint8_t>(byte) : static_cast<uint8_t>('?');
}

// PutByte, and the index of its cell as it is after any scroll the write itself made.
int PutByteFollowed(uint8_t byte) {
  const unsigned before = g_console.scrolls;
  return FollowScrolls(PutByte(byte), before);
}

constexpr char32_t kZeroWidthJoiner = 0x200D;

void WriteUtf8Text(const uint8_t* bytes, size_t count) {
  Machine& pc = Pc();
  // The cell of the character a combining mark would join, as it was after `last_at` scrolls.
  int last = -1;
  unsigned last_at = 0;
  const auto remember = [&](int index) {
    last = index;
    last_at = g_console.scrolls;
  };
  for (size_t i = 0; i < count;) {
    const Utf8Char c = DecodeUtf8(bytes + i, count - i);
    const int width = c.well_formed && c.length > 1 ? CharacterWidth(c.code_point) : -1;
    if (width < 0) {
      // ASCII and the console's own bytes as always; ill-formed bytes, and characters no
      // terminal should be sent, as their CP437 glyphs one by one.
      const size_t n = c.well_formed ? c.length : 1;
      for (size_t k = 0; k < n; ++k) remember(PutByteFollowed(bytes[i + k]));
      i += n;
      continue;
    }
    if (c.code_point == kZeroWidthJoiner) {
      // Terminals that join a sequence (a family emoji) draw it in two cells, the others in
      // two a part: without the joiner every terminal draws the parts, as the rows count them.
      i += c.length;
      continue;
    }
    if (width == 0) {
      int base = FollowScrolls(last, last_at);
      if (base < 0) base = PutByteFollowed(' ');  // nothing to join: the mark on a blank of its own
      if (base >= 0) AddMark(base, c.code_point);
      remember(base);
    } else {
      // A wide character never starts in the last column: it goes whole to the next row.
      if (width == 2 && pc.cursor_column == kScreenColumns) PutByteFollowed(' ');
      remember(PutByteFollowed(VideoByteOf(c.code_point)));
      SetCellText(last, c.code_point);
      if (width == 2) SetCellText(PutByteFollowed(' '), kWideRightHalf);
    }
    i += c.length;
  }
}

}  // namespace

void ConsoleWriteText(const uint8_t* bytes, size_t count) {
  if (!CharacterLayerOn()) {
    ConsoleWriteBytes(bytes, count);
    return;
  }
  CheckBreak();
  if (ScreenCodePageInUse().kind == CodePageKind::kUtf8) {
    WriteUtf8Text(bytes, count);
  } else {
    for (size_t i = 0; i < count; ++i) {
      const int index = PutByteFollowed(bytes[i]);
      if (const char32_t code_point = CodePageCharacter(bytes[i]); code_point != 0) SetCellText(index, code_point);
    }
  }
  CurrentHost().PlainText(bytes, count);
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
