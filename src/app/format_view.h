// The F view: the current record through a display format of the base (its own, another one
// chosen in the list window, one given by --pft, or the default built from its field table)
// on the whole screen, rows 1-24, with a menu line of its own on row 25 that names the format.
// Fields are whole (read past the field table's 255 bytes a field and 8000 a record), the
// text is wrapped at 80 columns between words, a format's HTML is shown as text, and the
// bytes are shown in the screen's code page. The browse loop keeps its record keys; the
// scrolling keys, "/" and F3 act on the view while it is on; F or Esc gives back the listing.
// Once its buffers have grown, nothing here allocates while browsing, scrolling or searching.
#pragma once

#include <cstdint>
#include <string>

#include "isis/database.h"
#include "text/short_text.h"

// Every run of the program starts here: off, no format chosen yet.
void ResetFormatView();

// --lang and --pft, before browsing begins. With a choice, the view starts on with it; false
// with why when it names nothing usable (the program then ends before the screen is taken).
bool SetUpFormatView(const DatabaseHandle& db, const std::string& language, bool has_choice,
                     const std::string& choice, std::string* problem);

bool FormatViewOn();

// F: on (the base's catalogue looked at the first time) or off.
void ToggleFormatView(DatabaseHandle& db, int32_t mfn);
// Esc: off.
void LeaveFormatView();

// The record just read into the handle, through the format: the view's text from its top.
void FormatCurrentRecord(DatabaseHandle& db, int32_t mfn);

// The view on the screen: the text's rows from the view's top, the marked text, the menu line.
void DrawFormatView(const DatabaseHandle& db, int32_t mfn);

// Up, Down, PgUp, PgDn, Home, End: true when `scan_code` is one of them (the view is drawn).
bool FormatViewScrollKey(uint8_t scan_code, const DatabaseHandle& db, int32_t mfn);

// "/" (`ask`) and F3: the text looked for in the formatted text, from just after the last
// place found, then in the records after this one (each through the format); Esc stops it.
// True when it found the text in another record, which becomes the current MFN: the loop
// reads and shows it, and the view marks the place.
bool FormatViewSearch(DatabaseHandle& db, int32_t& mfn, bool ask);

// P: the list window of the base's formats and the default one. True when one was chosen
// (the view is then on, with it).
bool ChooseFormatFromList(DatabaseHandle& db, int32_t mfn);

// A format that could not be used says why once, over whatever screen was drawn last.
void DrawFormatNotice();

// The help window's line about the format in use; false when the view was never used.
bool FormatHelpLine(ShortText* line);

// For tests: the view's wrapped rows, the top row, the marked row (-1 when none).
int32_t FormatViewRowCount();
int32_t FormatViewTop();
int32_t FormatViewMarkedRow();
