// The one conversion of text to a signed 32-bit integer: leading blanks skipped, an optional
// "+" or "-", then decimal digits or "$" and hexadecimal digits of either case. Decimal values
// must lie in the signed 32-bit range; hexadecimal ones may be any 32-bit pattern ("$80000000"
// is -2147483648). Anything after the digits, an empty text or an overflow is a failure.
#pragma once

#include <cstdint>

#include "text/short_text.h"

// Returns the value, or 0 on failure. `code` is 0 on success, otherwise the 1-based position
// of the byte where the conversion stopped (one past the end when the text ran out).
int32_t ConvertNumber(const ShortText& text, uint16_t* code);
