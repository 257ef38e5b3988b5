// The browser's search by the database's own index: "I" opens the dictionary window (the input
// field at the top, the terms from the typed prefix below it, each with its number of
// postings), Enter on a term or on a typed expression runs the search, and the browser shows
// the first record found; F3 then steps to the next one. The inverted file is opened at the
// first "I" and stays open while the database is browsed; a database without one, or with a
// damaged one, says so in one line and browsing goes on.
#pragma once

#include <cstdint>

#include "isis/database.h"
#include "text/short_text.h"

// What the browse loop does after the window or an F3: show another record, or draw the
// record screen again with a notice over it (and the bell first when `bell`).
struct IndexStep {
  bool moved;
  bool bell;
  ShortText notice;  // empty for none
};

// Closes the index and forgets the last search of this kind: at the start of browsing.
void ResetIndexSearch();

// "I": the dictionary window, until Esc or a search. `current_mfn` becomes the first record
// found.
IndexStep DictionaryWindow(const DatabaseHandle& db, int32_t& current_mfn);

// F3 after a search by the index: the next record found after `current_mfn`.
IndexStep NextIndexHit(int32_t& current_mfn);

// The help window's line about the active search by the index: what was asked, and which of
// how many records found the one shown is. False when no such search is active.
bool IndexSearchHelpLine(int32_t current_mfn, ShortText* line);
