// How many cells a character takes on a terminal: 1, 2 for the wide characters of East Asian
// scripts and emoji, 0 for combining marks and other zero-width characters that join the
// character before them, -1 for what no terminal should be sent (controls, C1 controls,
// unassigned code points). Answered by the C library's tables of the C.UTF-8 locale, which
// are the ones terminals and curses follow, whatever locale the program runs in.
#pragma once

int CharacterWidth(char32_t code_point);

// A letter, and its small form, by the same tables.
bool IsLetter(char32_t code_point);
char32_t SmallLetter(char32_t code_point);
