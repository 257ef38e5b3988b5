// The stored texts' scrambling undone: every byte lowered by the key twice and the whole turned
// left by one place. Below the banner and the stored texts, which both use it.
#pragma once

#include <cstdint>

#include "text/short_text.h"

ShortText Descramble(const ShortText& stored, uint8_t key);
