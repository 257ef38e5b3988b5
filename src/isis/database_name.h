// The database named on a command line, as both programs take it: the directory and the base
// name that OpenDatabase joins into the two files' names.
#pragma once

#include "text/short_text.h"

// The first argument split at its "\" marks: the directory (ending in "\", or empty) and
// the base name.
void SplitDatabaseArgument(const ShortText& argument, ShortText* directory, ShortText* base);
