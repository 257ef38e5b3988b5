// The emulated PC's screen drawn on a curses screen: the displayed page's 2000 cells as
// code page 437 glyphs in their attribute's colours, and the hardware cursor at its place and
// in its shape. Only cells that changed since the last drawing are touched. A terminal larger
// than 80 × 25 shows the screen at its top left; a smaller one shows what fits and a notice.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "platform/terminal/attribute_colours.h"

struct TerminalScreen {
  int fd;                  // the terminal, for what curses does not send (the cursor's shape)
  bool utf8;               // the locale speaks UTF-8: glyphs go out as Unicode
  bool glyph_fits[256];    // the glyph takes one column in this locale
  ColourDepth depth;
  const char* cursor_style;  // terminfo's Ss (DECSCUSR), or nullptr
  int term_rows, term_columns;  // the terminal's size
  bool shown_valid;        // `shown` is what the terminal shows
  uint8_t shown[kScreenImageBytes];
  int shown_cursor_style;  // 0 before the first drawing
};

// A string capability of the current terminal's terminfo entry, or nullptr where it has none.
const char* StringCapability(const char* name);

// Right after curses has started on `fd`: colours, the locale's glyphs, the terminal's size.
void SetUpTerminalScreen(TerminalScreen& screen, int fd);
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
