// The text console: the screen as the program's text output sees it, the keyboard, the
// speaker, the clock. Text goes into the displayed page in the console's own attribute at the
// console's cursor, wraps after column 80 and scrolls at row 25. Keys without a character
// arrive as 0 and then their scan code. Ctrl-Break, noticed at a key read or a text output,
// shows "^C" and ends the program with exit code 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/host.h"
#include "screen/row_store.h"
#include "text/short_text.h"

// Start-up: a text mode is made sure of, and the attribute under the cursor (blink cleared)
// becomes the console's attribute.
void ConsoleStartup();

// While a store is given, every row that scrolls off the top is copied into it first, so
// that a listing taller than the screen can be looked at again; nullptr stops it.
void ConsoleKeepScrolledRows(RowStore* store);

void ConsoleClear();
void ConsoleWrite(const ShortText& text);
void ConsoleWrite(std::string_view text);
void ConsoleWriteBytes(const uint8_t* bytes, size_t count);
// Text of the catalogue (the record listing's field texts): with code page 437 exactly
// ConsoleWriteBytes; with another code page its letters go through the character layer, and
// with UTF-8 each character takes one cell (two when wide, none for a combining mark).
void ConsoleWriteText(const uint8_t* bytes, size_t count);
// Carriage return and line feed.
void ConsoleLineEnd();

uint8_t ConsoleReadKey();

uint8_t ConsoleCursorRow();
uint8_t ConsoleCursorColumn();
// Moves the cursor; a place outside the 80 × 25 screen leaves it where it was.
void ConsoleGotoXY(int column, int row);

void ConsolePause(uint16_t milliseconds);
// False when the host never shows what lies between pauses: an animation may skip to its end.
bool ConsoleShowsMotion();
void ConsoleToneOn(uint16_t hertz);
void ConsoleToneOff();
TimeOfDay ConsoleTimeOfDay();
// The last change of an open file; all zero when it cannot be had.
FileStamp ConsoleFileStamp(int fd);

uint8_t ConsoleModeByte();
// The video BIOS cursor-type service: start and end scan lines; bit 5 of start hides it.
void ConsoleSetCursorType(uint8_t start_line, uint8_t end_line);
uint8_t ConsoleAttribute();
// Shows the screen now, without waiting: the progress of a long search.
void ConsoleShow();
