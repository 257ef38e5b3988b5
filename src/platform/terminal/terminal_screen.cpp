#include "platform/terminal/terminal_screen.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <cstring>
#include <cwchar>

#include "platform/cell_text.h"
#include "charset/cp437.h"
#include "platform/terminal/glyph_fallback.h"
#include "platform/terminal/terminfo.h"

namespace {

// The terminal says it draws 24-bit colour: terminfo's RGB (a flag, number or string, as
// ncurses has it) or tmux's Tc, or COLORTERM as terminals set it.
bool SaysTrueColour() {
  const char* colour_term = std::getenv("COLORTERM");
  if (colour_term != nullptr && (strcasecmp(colour_term, "truecolor") == 0 || strcasecmp(colour_term, "24bit") == 0)) {
    return true;
  }
  return TerminfoHas("RGB") || TerminfoFlag("Tc");
}

void SetUpColours(TerminalScreen& screen) {
  screen.depth = ColourDepth::kNone;
  screen.palette = ColourPalette::kTerminal;
  const char* no_colour = std::getenv("NO_COLOR");
  screen.no_colour = no_colour != nullptr && *no_colour != '\0';
  if (screen.no_colour || !has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= ColourPairCount(ColourDepth::kSixteen)) {
    screen.depth = ColourDepth::kSixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= ColourPairCount(ColourDepth::kEight)) {
    screen.depth = ColourDepth::kEight;
  } else {
    return;
  }
  if (screen.depth == ColourDepth::kSixteen) {
    // The sixteen as the PC drew them where the terminal can be asked for them.
    if (screen.relay_fd >= 0) {
      screen.palette = ColourPalette::kPcTrueColour;
    } else if (COLORS >= 256) {
      screen.palette = ColourPalette::kPc256;
    }
  }
  // Pair 0 is grey on black, the PC's 07h, not the terminal's own default colours.
  assume_default_colors(PairColour(COLOR_WHITE, screen.palette), PairColour(COLOR_BLACK, screen.palette));
  const int count = ColourPairCount(screen.depth);
  const int foregrounds = screen.depth == ColourDepth::kSixteen ? 16 : 8;
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < foregrounds; ++foreground) {
      const AttributeLook look = LookOf(static_cast<uint8_t>(background << 4 | foreground), screen.depth);
      if (look.pair == 0 || look.pair >= count) continue;
      init_pair(static_cast<short>(look.pair), static_cast<short>(PairColour(look.foreground, screen.palette)),
                static_cast<short>(PairColour(look.background, screen.palette)));
    }
  }
}

void ReadSize(TerminalScreen& screen) {
  winsize size{};
  if (ioctl(screen.fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    if (size.ws_row != LINES || size.ws_col != COLS) resizeterm(size.ws_row, size.ws_col);
  }
  screen.term_rows = LINES;
  screen.term_columns = COLS;
}

attr_t CursesAttributes(const AttributeLook& look) {
  attr_t attributes = A_NORMAL;
  if (look.bold) attributes |= A_BOLD;
  if (look.blink) attributes |= A_BLINK;
  if (look.reverse) attributes |= A_REVERSE;
  return attributes;
}

void PutWide(int row, int column, wchar_t glyph, attr_t attributes, int pair) {
  const wchar_t text[2] = {glyph, L'\0'};
  cchar_t cell;
  setcchar(&cell, text, attributes, static_cast<short>(pair), nullptr);
  mvadd_wch(row, column, &cell);
}

bool Highlighted(const TerminalScreen& screen, uint8_t attribute) {
  if (screen.highlights.table == nullptr) return false;
  for (int i = 0; i < screen.highlights.count; ++i) {
    if (screen.highlights.table[screen.highlights.indexes[i]] == attribute) return true;
  }
  return false;
}

AttributeLook LookFor(const TerminalScreen& screen, uint8_t attribute) {
  return screen.no_colour ? NoColourLook(attribute, Highlighted(screen, attribute)) : LookOf(attribute, screen.depth);
}

// A byte reaches the terminal only as a glyph: never as itself, so that a field's ESC or 9Bh
// cannot start a control sequence.
void DrawCell(const TerminalScreen& screen, int row, int column, uint8_t byte, uint8_t attribute) {
  const AttributeLook look = LookFor(screen, attribute);
  const attr_t attributes = CursesAttributes(look);
  if (screen.utf8 && screen.glyph_fits[byte]) {
    PutWide(row, column, static_cast<wchar_t>(kCp437Glyph[byte]), attributes, look.pair);
    return;
  }
  const char letter = LineDrawingLetter(byte);
  if (letter != 0) {
    mvaddch(row, column, NCURSES_ACS(letter) | attributes | COLOR_PAIR(look.pair));
    return;
  }
  PutWide(row, column, static_cast<wchar_t>(AsciiFallback(byte)), attributes, look.pair);
}

// A cell of the character layer: the catalogue's own letter (with its combining marks), over
// two columns for a wide one. Only where the locale speaks UTF-8; elsewhere the byte's glyph.
void DrawLayerCell(const TerminalScreen& screen, const ScreenImage& image, int row, int column) {
  const int at = CellOffset(row + 1, column + 1);
  const CellLook look = LookOfCell(image, row + 1, column + 1);
  if (look.kind == CellLook::kCovered) return;
  if (look.kind == CellLook::kByteGlyph || !screen.utf8) {
    DrawCell(screen, row, column, image.cells[at], image.cells[at + 1]);
    return;
  }
  const AttributeLook colours = LookFor(screen, image.cells[at + 1]);
  wchar_t text[5] = {};
  for (int k = 0; k < look.count; ++k) text[k] = static_cast<wchar_t>(look.points[k]);
  cchar_t cell;
  setcchar(&cell, text, CursesAttributes(colours), static_cast<short>(colours.pair), nullptr);
  mvadd_wch(row, column, &cell);
}

bool RowChanged(const TerminalScreen& screen, const ScreenImage& image, int row) {
  const int from = CellOffset(row + 1, 1);
  if (std::memcmp(screen.shown + from, image.cells + from, kRowBytes) != 0) return true;
  const int first = CellIndex(row + 1, 1);
  return std::memcmp(screen.shown_text + first, image.text + first, sizeof(CellText) * kScreenColumns) != 0;
}

// Portuguese like the rest of what the program says; ASCII, so that every terminal shows it.
void DrawNotice(const TerminalScreen& screen, int row) {
  char text[96];
  std::snprintf(text, sizeof text, " Terminal de %dx%d: o ZEMPORAL precisa de 80x25 ", screen.term_columns,
                screen.term_rows);
  attrset(A_REVERSE);
  mvaddnstr(row, 0, text, screen.term_columns);
  attrset(A_NORMAL);
  clrtoeol();
}

// DECSCUSR: 1 is a blinking block, 3 a blinking underline, as the PC's cursor blinks.
int CursorStyle(const Machine& pc) {
  const int start = pc.cursor_start_line & 0x1F;
  const int end = pc.cursor_end_line & 0x1F;
  return end >= start && end - start >= 3 ? 1 : 3;
}

void PlaceCursor(TerminalScreen& screen, const Machine& pc, int shown_rows, int shown_columns) {
  const int row = pc.cursor_row - 1;
  const int column = pc.cursor_column - 1;
  if (!CursorVisible(pc) || row < 0 || row >= shown_rows || column < 0 || column >= shown_columns) {
    curs_set(0);
    return;
  }
  const int style = CursorStyle(pc);
  curs_set(screen.cursor_style == nullptr && style == 1 ? 2 : 1);
  move(row, column);
  screen.shown_cursor_style = style;
}

void SendCursorStyle(TerminalScreen& screen, int previous_style) {
  if (screen.cursor_style == nullptr || screen.shown_cursor_style == previous_style) return;
  const char* sequence = TerminfoWithParameter(screen.cursor_style, screen.shown_cursor_style);
  if (sequence == nullptr) return;
  // After doupdate, which has sent everything before it.
  const ssize_t written = write(screen.fd, sequence, std::strlen(sequence));
  (void)written;
}

}  // namespace



bool WantsTrueColour() {
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour != nullptr && *no_colour != '\0') return false;
  return SaysTrueColour() && TerminfoNumber("colors") >= 16 && TerminfoNumber("pairs") >= ColourPairCount(ColourDepth::kSixteen);
}

void SetUpTerminalScreen(TerminalScreen& screen, int fd, const Highlights& highlights, FILE* relay_file,
                         int relay_fd) {
  screen.fd = fd;
  screen.highlights = highlights;
  screen.relay_file = relay_file;
  screen.relay_fd = relay_fd;
  if (relay_fd >= 0) {
    screen.relay_in.reserve(1 << 16);
    screen.relay_out.reserve(1 << 16);
  }
  const char* codeset = nl_langinfo(CODESET);
  screen.utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  for (int byte = 0; byte < 256; ++byte) {
    screen.glyph_fits[byte] = screen.utf8 && wcwidth(static_cast<wchar_t>(kCp437Glyph[byte])) == 1;
  }
  SetUpColours(screen);
  screen.cursor_style = TerminfoString("Ss");
  screen.shown_valid = false;
  screen.shown_cursor_style = 0;
  ReadSize(screen);
}

void RelayCursesOutput(TerminalScreen& screen) {
  if (screen.relay_fd < 0) return;
  std::fflush(screen.relay_file);
  const off_t size = lseek(screen.relay_fd, 0, SEEK_END);
  if (size <= 0) return;
  screen.relay_in.resize(static_cast<size_t>(size));
  const ssize_t got = pread(screen.relay_fd, screen.relay_in.data(), screen.relay_in.size(), 0);
  screen.relay_out.clear();
  if (got > 0) AppendTrueColour(screen.relay_out, screen.relay_in.data(), static_cast<size_t>(got));
  if (ftruncate(screen.relay_fd, 0) != 0) return;
  lseek(screen.relay_fd, 0, SEEK_SET);
  size_t done = 0;
  while (done < screen.relay_out.size()) {
    const ssize_t written = write(screen.fd, screen.relay_out.data() + done, screen.relay_out.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(written);
  }
}

void ResizeTerminalScreen(TerminalScreen& screen) {
  ReadSize(screen);
  clear();
  screen.shown_valid = false;
  screen.shown_cursor_style = 0;
}

void DrawTerminalScreen(TerminalScreen& screen, const Machine& pc) {
  const bool small = screen.term_rows < kScreenRows || screen.term_columns < kScreenColumns;
  const int notice_row = !small ? -1 : screen.term_rows > kScreenRows ? kScreenRows : screen.term_rows - 1;
  const int shown_rows = small ? (notice_row < kScreenRows ? notice_row : kScreenRows) : kScreenRows;
  const int shown_columns = screen.term_columns < kScreenColumns ? screen.term_columns : kScreenColumns;
  const uint8_t* page = DisplayedPage(pc);
  if (CharacterLayerOn()) {
    // A wide character spans two cells, so a row that changed anywhere is drawn whole.
    const ScreenImage& image = IsMonochromeMode(pc.mode_byte) ? pc.mono_page : pc.colour_page;
    for (int row = 0; row < shown_rows; ++row) {
      if (screen.shown_valid && !RowChanged(screen, image, row)) continue;
      for (int column = 0; column < shown_columns; ++column) DrawLayerCell(screen, image, row, column);
    }
    std::memcpy(screen.shown_text, image.text, sizeof screen.shown_text);
  } else {
    for (int row = 0; row < shown_rows; ++row) {
      for (int column = 0; column < shown_columns; ++column) {
        const int at = CellOffset(row + 1, column + 1);
        if (screen.shown_valid && screen.shown[at] == page[at] && screen.shown[at + 1] == page[at + 1]) continue;
        DrawCell(screen, row, column, page[at], page[at + 1]);
      }
    }
  }
  std::memcpy(screen.shown, page, kScreenImageBytes);
  if (small && !screen.shown_valid) DrawNotice(screen, notice_row);
  screen.shown_valid = true;
  const int previous_style = screen.shown_cursor_style;
  PlaceCursor(screen, pc, shown_rows, shown_columns);
  refresh();
  RelayCursesOutput(screen);
  SendCursorStyle(screen, previous_style);
}

const char* CursorStyleReset(const TerminalScreen& screen) {
  if (screen.cursor_style == nullptr) return "";
  const char* reset = TerminfoString("Se");
  return reset != nullptr ? reset : "";
}

std::string KeptScreenText(const TerminalScreen& screen, const Machine& pc, int width) {
  if (width > kScreenColumns) width = kScreenColumns;
  const uint8_t* page = DisplayedPage(pc);
  std::string text;
  for (int row = 0; row < kScreenRows; ++row) {
    int last_attribute = -1;
    for (int column = 0; column < width; ++column) {
      const uint8_t byte = page[CellOffset(row + 1, column + 1)];
      const uint8_t attribute = page[CellOffset(row + 1, column + 1) + 1];
      if (attribute != last_attribute) {
        AppendSgr(text, LookFor(screen, attribute), screen.depth, screen.palette);
        last_attribute = attribute;
      }
      if (screen.utf8 && screen.glyph_fits[byte]) {
        AppendUtf8(text, kCp437Glyph[byte]);
      } else {
        text += AsciiFallback(byte);
      }
    }
    text += "\x1b[0m\r\n";
  }
  return text;
}
