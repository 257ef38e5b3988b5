// The one-line input field: a text typed and edited in a field of fixed width drawn straight
// into the screen, ended by a terminating key or the caller's stop key.
#pragma once

#include <cstdint>

#include "text/short_text.h"

// Start-up: fixes the set of terminating keys (Tab, Enter, Esc, F1, F2, Left, Right, PgDn).
void EditorStartup();

// Result: 2 F2 (text emptied), 1 F1, 3 Esc (text untouched), 4 Tab or Left off the first
// cells, 5 PgDn, 6 the stop key, 0 any other ending.
uint8_t EditField(uint8_t row, int16_t column, int16_t word_limit, int16_t width, uint8_t colour,
                  uint8_t fill_char, uint8_t stop_key, ShortText& text);
