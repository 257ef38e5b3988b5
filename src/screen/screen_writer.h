// Direct writes into the screen's cells, in colours of the colour table, without moving the
// console's cursor; the cursor's place by the same wrapping rule, and its shape. Rows and
// columns are 1-based. Nothing is ever written outside the 4000 bytes of a screen image.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "text/short_text.h"

// The screen image the display shows, chosen at start-up by the video mode byte.
extern ScreenImage* VideoBuffer;
extern uint8_t RightMargin;  // 80
extern uint8_t LeftMargin;   // 1

// Start-up: takes the four save areas of the screen store (run-time error 203 where they
// cannot be had), chooses the VideoBuffer, sets the margins.
void ScreenWriterStartup();

// Writes `text` from (row, column) on, going on at LeftMargin of the next row after
// RightMargin; a NUL byte ends the text. A cell off the 80 × 25 screen (below row 25, or a
// caller's wrong row or column) is skipped, never written elsewhere.
void WriteAt(uint8_t row, uint8_t column, const ShortText& text, uint8_t colour, ScreenImage*& target);
void FillScreen(uint8_t colour, ScreenImage*& target);
// Cut at row 25 and column 80 (and at row and column 0); crossed corners write nothing.
void FillRect(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right, uint8_t colour,
              uint8_t fill, ScreenImage*& target);
// Wraps the column over the margins and moves the console's cursor there; a place still off
// the screen leaves the cursor where it was.
void GotoCell(int row, int column);
void CursorNormal();
void CursorHide();
// Shows the normal shape, whatever lines it is given.
void SetCursor(uint8_t start_line, uint8_t end_line);
