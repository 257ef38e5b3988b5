// Finding a record by its text: the "/" dialog, the search forward through the master file,
// and the last search, which F3 repeats. The search reads every record after the current one
// in MFN order, as the record reader reads them, and looks at the whole text of every field
// the field table holds (not only the 255 bytes a group lists), without regard to case.
#pragma once

#include <cstdint>

#include "app/case_fold.h"
#include "isis/database.h"
#include "text/short_text.h"

constexpr int kSearchTextLimit = 60;

// What a search can look for. Other kinds (a term of the inverted file) take a value of their
// own here and share the record, the dialog's place and F3.
enum class SearchKind : uint8_t { kNone = 0, kText = 1, kIndex = 2 };

enum class SearchOutcome : uint8_t { kFound, kNotFound, kStopped };

// The last search, for F3 and the help window: what was asked and where it ended.
struct LastSearch {
  SearchKind kind;
  ShortText text;      // as typed, at most kSearchTextLimit bytes
  SearchOutcome outcome;
  int32_t found_mfn;   // the record found, 0 if none
  int16_t field;       // the field found in, from 1
  int32_t offset;      // where in that field's whole text, from 0
  int32_t length;      // how many of the field's bytes were found there
  int32_t reached;     // the last MFN looked at
};

LastSearch& TheLastSearch();
void ResetLastSearch();

// A text to look for, folded, and the bytes that fold to its first byte.
constexpr int kNeedleFormRoom = 4;
struct SearchNeedle {
  uint8_t folded[kShortTextCapacity];
  int32_t length;
  uint8_t forms[kNeedleFormRoom];  // the first form_count of them, when that is at most 4
  int form_count;
};
void PrepareNeedle(const ShortText& text, const FoldTable& fold, SearchNeedle* needle);

// The bytes a typed text is looked for as. With UTF-8 texts on the screen the dialog still
// holds the keyboard's bytes of code page 437 (as the PC's keyboard gave them), so its letters
// from 80h up are looked for in their UTF-8 form; a text that is well-formed UTF-8 already
// (bytes a script or a paste passed as they stand) is looked for as it is, as is every text
// under any other code page, whose keyboard gives that code page's own bytes.
ShortText SearchBytesOf(const ShortText& typed);

// The first place in `text` (of `count` bytes) where the needle stands, or -1.
int32_t FindInBytes(const uint8_t* text, int32_t count, const SearchNeedle& needle, const FoldTable& fold);

// The first place in the record just read (fields 1 .. FieldCount, each whole as the field
// table holds it) where the needle stands, compared through `fold`.
bool FindInRecord(const DatabaseHandle& db, const SearchNeedle& needle, const FoldTable& fold, int16_t* field,
                  int32_t* offset);

// The "/" dialog: a framed window, "Procurar:" and a field of 60 cells holding the last text.
// True when Enter (or the field's last cell) ended it with a text to look for.
bool AskSearchText(ShortText& text);

// Reads MFN `from` .. NextMfn-1 until one holds `search.text`, and fills in the outcome. Shows
// the MFN reached at least every 100 ms; Esc stops it. The handle is left holding the record
// found, or the last one read.
SearchOutcome SearchForward(DatabaseHandle& db, int32_t from, LastSearch& search);

// The status line of a long search: the label (a search's own text, ending in "MFN ") and the
// MFN reached, shown at once.
void DrawSearchProgress(const char* label, int32_t mfn);

// True when the user pressed Esc since the last key read; other keys pressed meanwhile are
// dropped. The long searches ask it as they go.
bool EscTyped();

// How many records the last SearchForward read, for tests.
int64_t RecordsSearched();
