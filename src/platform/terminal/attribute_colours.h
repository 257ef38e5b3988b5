// PC text attributes as terminal colours: bits 0-3 the foreground (16 colours), bits 4-6 the
// background (8 colours), bit 7 blinking. The PC numbers its colours blue-green-red, ANSI
// red-green-blue, so the two orders differ. Curses is given ANSI numbers; how the terminal is
// asked for each of the sixteen is the palette's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How many colours the terminal offers.
enum class ColourDepth {
  kNone,     // no colours: reverse for a background, bold for a bright foreground
  kEight,    // eight colours: bold for a bright foreground
  kSixteen,  // sixteen or more
};

// What the sixteen colours look like on a terminal of sixteen or more.
enum class ColourPalette {
  kTerminal,     // the terminal's own sixteen (SGR 30-37, 90-97, 40-47)
  kPc256,        // the nearest of the fixed 256-colour palette to the PC's own colours
  kPcTrueColour, // the PC's own colours as 24-bit RGB
};

struct Rgb {
  uint8_t red, green, blue;
};

// The ANSI colour (0 to 15) of a PC colour (0 to 15).
int AnsiColour(int pc_colour);
// The colour the PC's adapter drew for PC colour 0 to 15 (brown is #AA5500).
Rgb PcRgb(int pc_colour);
// The colour of the 256-colour palette (16 to 255, whose values are fixed; 0 to 15 are the
// terminal's choice) that is nearest to `colour`.
int Nearest256(Rgb colour);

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
// Without colours by the user's wish (NO_COLOR): the highlighted items stand out in reverse
// video, nothing else does; a bright foreground is bold as on any terminal without colours.
AttributeLook NoColourLook(uint8_t attribute, bool highlighted);

// How many colour pairs LookOf uses at `depth` (pairs 0 to count - 1).
int ColourPairCount(ColourDepth depth);

// The colour number curses is given for ANSI colour `ansi` (0 to 15) in `palette`: the ANSI
// number itself, or the nearest of the 256 to the PC's colour. On a true-colour terminal
// curses draws with the latter too, and AppendTrueColour turns them into RGB on the way out.
int PairColour(int ansi, ColourPalette palette);
// Appends `count` bytes of curses' output with each SGR of one of the sixteen 256-colour
// numbers that PairColour gives (ESC [ 38;5;N m and 48;5;N m) turned into the PC's RGB.
void AppendTrueColour(std::string& out, const char* bytes, size_t count);

// The SGR sequence that draws `look` on a terminal, for text written outside curses.
void AppendSgr(std::string& out, const AttributeLook& look, ColourDepth depth, ColourPalette palette);
void AppendSgr(std::string& out, uint8_t attribute, ColourDepth depth);
