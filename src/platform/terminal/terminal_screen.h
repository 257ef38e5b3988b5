// The emulated PC's screen drawn on a curses screen: the displayed page's 2000 cells as
// code page 437 glyphs in their attribute's colours, and the hardware cursor at its place and
// in its shape. Only cells that changed since the last drawing are touched. A terminal larger
// than 80 × 25 shows the screen at its top left; a smaller one shows what fits and a notice.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/machine.h"
#include "platform/terminal/attribute_colours.h"

// The colour indexes whose cells must stand out without colours (NO_COLOR): `table` (the
// program's colour table, read at every drawing) and the indexes into it.
struct Highlights {
  const uint8_t* table = nullptr;
  uint8_t indexes[4] = {};
  int count = 0;
};

struct TerminalScreen {
  int fd;                  // the terminal, for what curses does not send (the cursor's shape)
  bool utf8;               // the locale speaks UTF-8: glyphs go out as Unicode
  bool glyph_fits[256];    // the glyph takes one column in this locale
  ColourDepth depth;
  ColourPalette palette;
  bool no_colour;          // NO_COLOR: no colours, the highlighted items in reverse video
  Highlights highlights;
  // True colour: curses cannot send RGB through a 256-colour terminfo entry, so it writes into
  // `relay_fd` (a memory file) instead of the terminal, and RelayCursesOutput passes what it
  // wrote on, its colours made RGB. -1 otherwise: curses writes to the terminal itself.
  int relay_fd;
  FILE* relay_file;        // curses' output stream on relay_fd
  std::string relay_in, relay_out;
  const char* cursor_style;  // terminfo's Ss (DECSCUSR), or nullptr
  int term_rows, term_columns;  // the terminal's size
  bool shown_valid;        // `shown` is what the terminal shows
  uint8_t shown[kScreenImageBytes];
  CellText shown_text[kScreenCells];  // the character layer as shown (only with a code page other than 437)
  int shown_cursor_style;  // 0 before the first drawing
};


// The terminal says it draws 24-bit colour (terminfo's RGB or Tc, or COLORTERM) and has the
// sixteen colours and pairs that the PC's need, and the user did not ask for none; asked with
// the terminal's terminfo entry set up, before curses starts.
bool WantsTrueColour();

// Right after curses has started on `fd`: colours, the locale's glyphs, the terminal's size.
// `relay_file` (on `relay_fd`) is curses' output when it does not write to the terminal itself
// (true colour), else nullptr and -1.
void SetUpTerminalScreen(TerminalScreen& screen, int fd, const Highlights& highlights, FILE* relay_file,
                         int relay_fd);
// Passes on to the terminal what curses has written since the last call; nothing to do when
// curses writes to the terminal itself. After every curses call that sends something.
void RelayCursesOutput(TerminalScreen& screen);
// Draws what changed, places the cursor and sends it all to the terminal.
void DrawTerminalScreen(TerminalScreen& screen, const Machine& pc);
// The terminal changed its size, or was someone else's meanwhile: the next drawing starts
// afresh, the cursor's shape included.
void ResizeTerminalScreen(TerminalScreen& screen);
// The bytes that give the terminal back its own cursor shape (terminfo's Se), or ""; while
// curses is up.
const char* CursorStyleReset(const TerminalScreen& screen);

// The 25 rows of the displayed page as lines of text with their colours as SGR sequences, for
// the normal screen once curses is gone; at most `width` cells a row.
std::string KeptScreenText(const TerminalScreen& screen, const Machine& pc, int width);
