// The colour table: 17 PC text attributes, one for each colour index 1 to 17. Every direct
// write to the screen names an index, never an attribute. Filled once at start-up from
// ATT.CFG in the current directory, or from the built-in values.
#pragma once

#include <cstdint>

#include "text/short_text.h"

constexpr int kColourCount = 17;

// Entries 1 to 17; entry 0 is unused.
extern uint8_t ColourTable[kColourCount + 1];

// ColourTable[index] now; an index outside 1 to 17 (a caller's error) gives 0, never a byte
// from beyond the table.
uint8_t ColourAttribute(uint8_t index);

// Start-up: ATT.CFG when it can be opened, else the built-in values.
void LoadColours();
void SetDefaultColours();
// Reads the 17 numbers of a colour file: entries after the file's last number become 0, what
// follows the 17th is not read. A file that cannot be opened gives the built-in values; a
// token that is no number ends the program with run-time error 106, a read or close error
// with that error's number.
void ReadColours(const ShortText& name);
