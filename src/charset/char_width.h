// How many cells a character takes on a terminal: 1, 2 for the wide characters of East Asian
// scripts and emoji, 0 for combining marks and other zero-width characters that join the
// character before them, -1 for what no terminal should be sent (controls, C1 controls,
// unassigned code points). Answered by the C library's tables of the C.UTF-8 locale, which
// are the ones terminals and curses follow, whatever locale the program runs in.
#pragma once

int CharacterWidth(char32_t code_point);

// Characters that steer a terminal rather than show: the C1 controls U+0080 to U+009F (U+009B
// is CSI to many terminals) and the bidirectional controls U+061C, U+200E, U+200F, U+202A to
// U+202E and U+2066 to U+2069, which reorder what a line shows. No field may send them to a
// terminal: the screen gives them width -1, the export a stand-in.
inline bool SteersTerminal(char32_t cp) {
  if (cp < 0xA0) return cp >= 0x80;
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

// A letter, and its small form, by the same tables.
bool IsLetter(char32_t code_point);
char32_t SmallLetter(char32_t code_point);
