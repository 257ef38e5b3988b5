// The banner of the usage text and the credits screen
// reached by a code word given as the first argument.
#pragma once

#include <cstdint>

#include "text/short_text.h"

void PrintBanner(const ShortText& name);
// Shows the credits and ends the program with exit code 0; never returns.
[[noreturn]] void ShowCredits();
// Start-up: the credits when the first argument (empty when there is none) is the code word.
void BannerStartup(const ShortText& first_argument);
