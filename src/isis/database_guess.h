// `auto` for a database: the guess (code_page_guess.h) over the field texts of its first
// records, read through a handle of its own so that the caller's handle is not touched.
#pragma once

#include "text/short_text.h"

// The guessed code page's name. A database that cannot be read, or a record that cannot,
// ends the sample where it is; nothing is reported (the caller's own reading will).
const char* GuessDatabaseCodePage(const ShortText& directory, const ShortText& base);
