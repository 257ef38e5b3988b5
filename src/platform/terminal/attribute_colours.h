// PC text attributes as terminal colours: bits 0-3 the foreground (16 colours), bits 4-6 the
// background (8 colours), bit 7 blinking. The PC numbers its colours blue-green-red, ANSI
// red-green-blue, so the two orders differ.
#pragma once

#include <cstdint>
#include <string>

// How many colours the terminal offers.
enum class ColourDepth {
  kNone,     // no colours: reverse for a background, bold for a bright foreground
  kEight,    // eight colours: bold for a bright foreground
  kSixteen,  // sixteen or more
};

// The ANSI colour (0 to 15) of a PC colour (0 to 15).
int AnsiColour(int pc_colour);

// How a cell of `attribute` is drawn. `pair` is the curses colour pair; pair 0, which curses
// reserves for the terminal's default, is made grey on black, the PC's 07h.
struct AttributeLook {
  int pair;
  int foreground;  // ANSI colour of the pair
  int background;
  bool bold;
  bool blink;
  bool reverse;
};

AttributeLook LookOf(uint8_t attribute, ColourDepth depth);

// How many colour pairs LookOf uses at `depth` (pairs 0 to count - 1).
int ColourPairCount(ColourDepth depth);

// The SGR sequence that sets `attribute` on a terminal, for text written outside curses.
void AppendSgr(std::string& out, uint8_t attribute, ColourDepth depth);
