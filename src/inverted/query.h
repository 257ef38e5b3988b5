// The search language over the inverted file, its core: a term (folded to upper case as the
// keys are stored, through the base's upper-case table when the handle has one; in double
// quotes when it holds an operator's character, a quotation mark inside written twice:
// "12"" ITEMS" is the term 12" ITEMS), a term with a final "$" (every term with that prefix;
// inside quotes the "$"s at the end go in pairs, each pair one "$" of the key, and one left
// over is the prefix mark: "US$$" is the key US$, "US$$$" every key that starts with US$),
// "*" and, "+" or, "^" and not, and parentheses. A term typed with letters that folding changes
// also finds the term exactly as typed: a dictionary may hold keys in lower case (an indexer
// that kept them), and those stay reachable.
// "^" binds tightest, then "*", then "+"; each runs from left to right, so that
// "A + B * C ^ D" is "A + (B * (C ^ D))". A term that is not in the dictionary finds nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inverted/inverted_file.h"

// Deeper nesting of parentheses than this is refused rather than followed.
constexpr int kMaxQueryDepth = 64;

// Asked now and then while a query runs: true ends it (the user pressed Esc, a signal came).
using QueryStopCheck = bool (*)();

// The MFNs the query names, ascending and each once. False with `error` in plain words for a
// malformed text ("a term is missing at column 7"), a damaged index (the index's own error,
// and `index_damaged` set when given) or a stop (`stopped` set). `error_column` gets the
// column (from 1) of a malformed text's fault, 0 otherwise. A term or prefix that the text
// names more than once is looked up once; a term longer than the index's keys is refused.
bool RunQuery(InvertedFile& inv, std::string_view text, std::vector<int32_t>* mfns, std::string* error,
              bool* index_damaged = nullptr, int* error_column = nullptr, QueryStopCheck stop_check = nullptr,
              bool* stopped = nullptr);
