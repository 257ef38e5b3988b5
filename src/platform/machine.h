// The PC that the program believes it runs on: two text pages of video memory (the colour
// adapter's at B800h and the monochrome one's at B000h), the BIOS video mode byte, and the
// hardware cursor's place and shape. Rows and columns are 1-based, as on the screen.
// Nothing here draws; hosts only read it to show what the program wrote.
#pragma once

#include <cstdint>

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr int kRowBytes = kScreenColumns * 2;                    // 160
constexpr int kScreenImageBytes = kScreenRows * kRowBytes;       // 4000

// The BIOS video modes the program tells apart: the monochrome adapter's text mode, which
// shows the page at B000h, and the colour text mode every other mode falls back to.
constexpr uint8_t kMonochromeMode = 7;
constexpr uint8_t kColourTextMode = 3;
inline bool IsMonochromeMode(uint8_t mode_byte) { return mode_byte == kMonochromeMode; }

constexpr int kScreenCells = kScreenRows * kScreenColumns;  // 2000

// The character layer beside the video memory: what a cell shows when it is not its byte's
// code page 437 glyph. Only a code page other than 437 (`--codepage`) ever fills it; then a
// cell may show a character of the catalogue's own code page or of UTF-8, with up to three
// combining marks after it. points[0] == 0: the byte's glyph, as always.
constexpr char32_t kWideRightHalf = 0x110000;  // the second cell of a wide character
struct CellText {
  char32_t points[4];
};

// 2000 cells, row by row, each a code page 437 character and then its PC attribute (bits 0-3
// foreground, 4-6 background, 7 blinking): cell (r, c) begins at byte (r-1)*160 + (c-1)*2.
// `text` is the character layer, cell (r, c) at (r-1)*80 + (c-1).
struct ScreenImage {
  uint8_t cells[kScreenImageBytes];
  CellText text[kScreenCells];
};

// Where cell (row, column), both 1-based and on the grid, begins in a screen image. The one
// formula of cell addressing; screen/screen_cell.h adds the check for cells off the grid.
constexpr int CellOffset(int row, int column) { return (row - 1) * kRowBytes + (column - 1) * 2; }

struct Machine {
  ScreenImage colour_page;                 // text page of a colour adapter (modes 0 to 3)
  ScreenImage mono_page;                   // text page of the monochrome adapter (mode 7)
  uint8_t mode_byte;                       // the byte the BIOS keeps at 0040h:0049h
  uint8_t cursor_row;                      // 1 to 25
  uint8_t cursor_column;                   // 1 to 80
  uint8_t cursor_start_line;               // bit 5 set hides the cursor
  uint8_t cursor_end_line;
};

// The one machine of the process.
Machine& Pc();

// The page that the display shows for the current mode byte.
uint8_t* DisplayedPage(Machine& pc);
const uint8_t* DisplayedPage(const Machine& pc);
ScreenImage* DisplayedImage(Machine& pc);

// A fresh machine: mode 3, both pages blank in attribute 07h, the cursor at (1, 1) with the
// colour adapter's normal shape.
void ResetMachine(Machine& pc);

inline bool CursorVisible(const Machine& pc) { return (pc.cursor_start_line & 0x20) == 0; }
