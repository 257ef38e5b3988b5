// F1 and "?": a framed window that names every key of the browser, drawn over the record. It
// waits for no key itself; the browse loop's next key closes it.
#pragma once

#include <cstdint>

#include "app/index_search.h"
#include "isis/database.h"
#include "text/short_text.h"

// Lines about the settings the browser runs with (the code page, the active search), shown
// under the keys. Each module that has such a setting adds its line here.
constexpr int kHelpSettingLines = 4;
// Fills up to kHelpSettingLines lines and gives their count: of the database browsed, its
// search by the index, and `current_mfn`, the record shown.
int HelpSettingLines(ShortText (&lines)[kHelpSettingLines], const DatabaseHandle& db, const IndexSearch& index,
                     int32_t current_mfn);

void ShowHelpWindow(const DatabaseHandle& db, const IndexSearch& index, int32_t current_mfn);

// The window's lines about the keys (code page 437 text), for zempo --help too.
int HelpKeyLineCount();
const char* HelpKeyLine(int i);
