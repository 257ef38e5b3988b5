// The database named on a command line, as both programs take it: the directory and the base
// name that OpenDatabase joins into the two files' names.
#pragma once

#include <string>

#include "text/short_text.h"

// The first argument split at its last "\" or "/": the directory (ending in that mark, or
// empty) and the base name, which the facts windows show. A final ".mst" or ".xrf" in any
// case is dropped first, so that the name of either file opens its database.
void SplitDatabaseArgument(const ShortText& argument, ShortText* directory, ShortText* base);

// The longest name either program takes: the bytes a ShortText holds, from which both files'
// names are built. A longer one would be cut, and the cut name could be another database.
constexpr size_t kLongestDatabaseName = kShortTextCapacity;

// The command line's database argument, split as above. A name (without its suffix) longer
// than kLongestDatabaseName is refused before any file is touched: run-time error 3, as DOS
// answers a path it cannot take, with a line that says why.
void TakeDatabaseArgument(const std::string& argument, ShortText* directory, ShortText* base);
