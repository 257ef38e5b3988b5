// The database named on a command line, as both programs take it: the directory and the base
// name that OpenDatabase joins into the two files' names.
#pragma once

#include "text/short_text.h"

// The first argument split at its last "\" or "/": the directory (ending in that mark, or
// empty) and the base name, which the facts windows show. A final ".mst" or ".xrf" in any
// case is dropped first, so that the name of either file opens its database.
void SplitDatabaseArgument(const ShortText& argument, ShortText* directory, ShortText* base);
