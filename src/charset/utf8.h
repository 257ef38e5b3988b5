// UTF-8 one sequence at a time: what the screen's character layer, the listing's cuts and the
// code-page guess all need. Decoding is strict (no overlong forms, no surrogates, nothing above
// U+10FFFF), and an ill-formed piece is as long as the lead byte and the continuation bytes that
// fit it before the sequence breaks off (the usual "maximal subpart"), so that a reader that
// shows ill-formed bytes one by one, or replaces each piece by one U+FFFD, agrees with others.
#pragma once

#include <cstddef>
#include <cstdint>

struct Utf8Char {
  char32_t code_point;  // meaningful only when well_formed
  uint8_t length;       // bytes taken: 1 to 4, never more than were given (0 only for none)
  bool well_formed;
};

// The sequence that starts at bytes[0], of at most `count` bytes.
inline Utf8Char DecodeUtf8(const uint8_t* bytes, size_t count) {
  if (count == 0) return Utf8Char{0, 0, false};
  const uint8_t lead = bytes[0];
  if (lead < 0x80) return Utf8Char{lead, 1, true};
  int need;
  uint8_t low = 0x80, high = 0xBF;  // the range of the first continuation byte
  char32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1, value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3, value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return Utf8Char{0, 1, false};
  }
  size_t taken = 1;
  for (int got = 0; got < need; ++got) {
    if (taken >= count) return Utf8Char{0, static_cast<uint8_t>(taken), false};
    const uint8_t c = bytes[taken];
    const bool fits = got == 0 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
    if (!fits) return Utf8Char{0, static_cast<uint8_t>(taken), false};
    value = value << 6 | (c & 0x3Fu);
    ++taken;
  }
  return Utf8Char{value, static_cast<uint8_t>(taken), true};
}

// The UTF-8 form of a code point into `out` (room for 4); returns its length. A surrogate or a
// value above U+10FFFF is written as U+FFFD.
inline size_t EncodeUtf8(char32_t cp, char* out) {
  if (cp >= 0xD800 && (cp <= 0xDFFF || cp > 0x10FFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// How many of the first `count` bytes can be kept whole when the text must end at `limit`
// bytes: `limit` itself, or less so that a well-formed sequence is not cut in two. Ill-formed
// bytes count one by one.
size_t Utf8CutBefore(const uint8_t* bytes, size_t count, size_t limit);

// The length of `count` bytes without a sequence that the end broke off (a lead byte and the
// continuation bytes that fit it, running out before the sequence is whole): for a text that
// was cut at a byte count, so that the half character at its end is dropped, not shown.
size_t WholeCharacterBytes(const uint8_t* bytes, size_t count);
