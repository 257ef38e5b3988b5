// F1 and "?": a framed window that names every key of the browser, drawn over the record. It
// waits for no key itself; the browse loop's next key closes it.
#pragma once

#include <cstdint>

#include "text/short_text.h"

// Lines about the settings the browser runs with (the code page, the active search), shown
// under the keys. Each module that has such a setting adds its line here.
constexpr int kHelpSettingLines = 3;
// Fills up to kHelpSettingLines lines and gives their count.
// `current_mfn` is the record shown, for the line of a search by the index.
int HelpSettingLines(ShortText (&lines)[kHelpSettingLines], int32_t current_mfn = 0);

void ShowHelpWindow(int32_t current_mfn = 0);
