// Code page 437 for terminals that cannot show Unicode (a locale without UTF-8): frames and
// blocks as the terminal's line-drawing set (the VT100 alternate characters that curses'
// ACS_* name), everything else as the nearest printable ASCII character.
#pragma once

#include <cstdint>

// The printable ASCII character (20h to 7Eh) that stands in for `byte`.
char AsciiFallback(uint8_t byte);

// The VT100 alternate-character letter of `byte` ('q' is a horizontal line), or 0 when the
// line-drawing set has none.
char LineDrawingLetter(uint8_t byte);
