// The colour table: 17 PC text attributes, one for each colour index 1 to 17. Every direct
// write to the screen names an index, never an attribute. Filled once at start-up from
// ATT.CFG in the current directory, or from the built-in values.
#pragma once

#include <cstdint>

#include "platform/dos_file.h"
#include "text/short_text.h"

constexpr int kColourCount = 17;

// The indexes the program draws with, by what they colour. Several screens share an index.
namespace colour {
constexpr uint8_t kWindow = 1;       // the facts windows and the MFN dialog, and their labels
constexpr uint8_t kShadow = 6;       // window shadows (attributes only)
constexpr uint8_t kFrame = 7;        // frames of windows coloured 1 to 3; the credits window
constexpr uint8_t kBackground = 9;   // the browsing screen; the credits' plain line
constexpr uint8_t kCreditsText = 10;
constexpr uint8_t kMenu = 11;        // the menu line, the facts, the MFN dialog's title and field
constexpr uint8_t kSpaceFacts = 12;  // the space window's figures; the credits' keys line
constexpr uint8_t kStatus = 14;      // "Ativo"/"Inativo"
constexpr uint8_t kName = 16;        // the database name and the MFN position
constexpr uint8_t kBrightFrame = 17; // frames of windows coloured 4 and above
}  // namespace colour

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
// with that error's number. Gives how often the file system was asked, for the tests that
// reading stops at the 17th number and goes in large pieces.
DosFileCounters ReadColours(const ShortText& name);
