// The browser's search by the database's own index: "I" opens the dictionary window (the input
// field at the top, the terms from the typed prefix below it, each with its number of
// postings), Enter on a term or on a typed expression runs the search, and the browser shows
// the first record found; F3 then steps to the next one. The inverted file is opened at the
// first "I" and stays open while the database is browsed; a database without one, or with one
// that cannot be opened (or with zempo --fst), gets its index rebuilt from its select table at
// that "I" instead. A damaged index found while searching says so in one line and browsing
// goes on.
#pragma once

#include <cstdint>
#include <vector>

#include <memory>
#include <string>

#include "inverted/built_index.h"
#include "inverted/inverted_file.h"
#include "inverted/postings.h"
#include "isis/database.h"
#include "rebuild/index_tables.h"
#include "text/short_text.h"

// What an IndexStep leaves the browse loop to do: show another record, or draw the record
// screen again with a notice over it (and the bell first when `bell`).
struct IndexStep {
  bool moved;
  bool bell;
  ShortText notice;  // empty for none
};

// Not yet opened; open (stored, or rebuilt from the select table when the base has no usable
// inverted file); refused (the select table or the tables could not be read). A base without an
// inverted file is no state of its own: its index is rebuilt.
enum class IndexState : uint8_t { kUnknown, kOpen, kRefused };

// Which index the window searches: the stored inverted file, or one rebuilt in memory from the
// select table (zempo --fst): at the first "I", with its progress shown, Esc stopping it.
enum class IndexKind : uint8_t { kStored, kRebuilt, kEveryWord };

// Everything the search by the index keeps while a database is browsed: its inverted file,
// opened at the first "I", and the last search of this kind. The browse loop holds one.
struct IndexSearch {
  IndexState state = IndexState::kUnknown;
  InvertedFile inv;
  // What was asked and the records it found (the one allocation of a search, beside the
  // postings read for it).
  ShortText asked;
  std::vector<int32_t> hits;
  // A typed expression's result, taken as the search's only once the query has run: a
  // refused expression leaves the earlier search whole.
  std::vector<int32_t> query_hits;
  std::vector<Posting> postings;
  // The index in use, the base's tables (its upper-case table folds typed terms), and for a
  // rebuilt index the dictionary in memory; a select table that was refused says why.
  IndexKind kind = IndexKind::kStored;
  std::unique_ptr<IndexTables> tables;
  std::unique_ptr<BuiltIndex> built;
  std::string built_from;  // the select table's path
  ShortText problem;
};

// zempo --fst[=FILE]: the window searches the index rebuilt from the select table FILE (empty:
// the base's own NAME.fst; a base without one: every word of every field) instead of the
// stored inverted file. Set once at start.
void UseRebuiltIndex(bool rebuild, const std::string& fst_file);

// Closes the index and forgets the last search of this kind: at the start and the end of
// browsing.
void ResetIndexSearch(IndexSearch& search);

// "I": the dictionary window, until Esc or a search. `current_mfn` becomes the first record
// found.
IndexStep DictionaryWindow(IndexSearch& search, DatabaseHandle& db, int32_t& current_mfn);

// F3 after a search by the index: the next record found after `current_mfn`.
IndexStep NextIndexHit(const IndexSearch& search, int32_t& current_mfn);

// The help window's line about the index in use, once the window has opened it: the stored
// inverted file, or the select table it was rebuilt from. False before.
bool IndexInUseHelpLine(const IndexSearch& search, ShortText* line);

// The help window's line about the active search by the index: what was asked, and which of
// how many records found the one shown is. False when no such search is active.
bool IndexSearchHelpLine(const IndexSearch& search, int32_t current_mfn, ShortText* line);
