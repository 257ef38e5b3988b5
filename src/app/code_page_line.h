// The help window's line about the code page the screen shows field texts in: the one in use,
// marked when `auto` chose it; with the default, the one `auto` would choose when that differs
// (guessed once, the first time the line is asked for).
#pragma once

#include "isis/database.h"
#include "text/short_text.h"

ShortText CodePageLine(const DatabaseHandle& db);
// Every run of the program starts without a guess.
void ForgetCodePageLineGuess();
