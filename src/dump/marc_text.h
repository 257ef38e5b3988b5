// A MARC field's text in one pass over its bytes: converted from the code page, made what the
// form needs (XML's marks as entities, JSON's escapes), and each subfield mark "^x" written as
// the form's frame between subfields, all found in the same blocks of 32 bytes. Most fields
// are a few dozen bytes with two or three marks and an accented letter: converting first and
// then looking for the marks and the escapes again in what was written cost more than the
// conversion itself, since it read back bytes just stored. For the code pages and raw bytes
// only (a code page's row for a byte from 80h up is then never ASCII, which the caller checks
// once an encoder): UTF-8 input is checked as sequences, not byte by byte, and keeps the
// conversion of text_encoding.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dump/text_encoding.h"

namespace marc_text {

enum class Frame : uint8_t { kIso, kXml, kJson };

// What the pass found beside the text.
struct Found {
  bool separators = false;  // a byte 1Dh, 1Eh or 1Fh: the field cannot be written
  bool replaced = false;    // XML: a control character written as U+FFFD
};

// The frame of each form before a subfield's text: ISO 2709's 1Fh and the code; in MARCXML
// and MARC-in-JSON the subfield's element or object. The first subfield of a field is opened
// by the writer, before the pass (PutFirstSubfield); every mark the pass meets then closes the
// subfield before it (PutNextSubfield), so that the pass keeps no state of its own, and the
// field's first mark, most often at its third byte, is not an event of the pass at all.
template <Frame kFrame>
[[gnu::always_inline]] inline char* PutFirstSubfield(char* out, char code) {
  if constexpr (kFrame == Frame::kIso) {
    out[0] = '\x1F';
    out[1] = code;
    return out + 2;
  } else if constexpr (kFrame == Frame::kXml) {
    static constexpr char kFirst[] = "    <subfield code=\"a\">";
    static_assert(sizeof kFirst - 1 == 23);
    std::memcpy(out, kFirst, 23);
    out[20] = code;
    return out + 23;
  } else {
    std::memcpy(out, "{\"a\":\"", 6);
    out[2] = code;
    return out + 6;
  }
}

template <Frame kFrame>
[[gnu::always_inline]] inline char* PutNextSubfield(char* out, char code) {
  if constexpr (kFrame == Frame::kIso) {
    return PutFirstSubfield<kFrame>(out, code);
  } else if constexpr (kFrame == Frame::kXml) {
    static constexpr char kNext[] = "</subfield>\n    <subfield code=\"a\">";
    static_assert(sizeof kNext - 1 == 35);
    std::memcpy(out, kNext, 35);
    out[32] = code;
    return out + 35;
  } else {
    std::memcpy(out, "\"},{\"a\":\"", 9);
    out[5] = code;
    return out + 9;
  }
}

// An XML byte below 20h or one of its three marks; tab and line feed stay as they are.
inline char* PutXmlLook(char* out, uint8_t b, Found& found) {
  switch (b) {
    case '&': std::memcpy(out, "&amp;", 5); return out + 5;
    case '<': std::memcpy(out, "&lt;", 4); return out + 4;
    case '>': std::memcpy(out, "&gt;", 4); return out + 4;
    case '\t':
    case '\n': *out = static_cast<char>(b); return out + 1;
    case '\r': std::memcpy(out, "&#13;", 5); return out + 5;
    default:
      found.replaced = true;
      std::memcpy(out, "\xEF\xBF\xBD", 3);
      return out + 3;
  }
}

// The ASCII letters and digits, which may follow a "^" as a subfield's code.
struct CodeTable {
  bool code[256];
};
constexpr CodeTable MakeCodeTable() {
  CodeTable table{};
  for (int c = 0; c < 256; ++c) table.code[c] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return table;
}
inline constexpr CodeTable kCodes = MakeCodeTable();
inline bool IsCode(uint8_t c) { return kCodes.code[c]; }
inline char SmallCode(uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

// A bit for each byte of the 16 at `block` that needs a step of its own: a caret (most begin
// a mark), a control byte or a byte from 80h up (one comparison of signed bytes finds both),
// and the form's own marks: "&", "<", ">" in XML; DEL, quote and backslash in JSON.
template <Frame kFrame>
[[gnu::always_inline]] inline uint32_t BlockEvents(const uint8_t* block) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  __m128i events = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8('^')));
  if constexpr (kFrame == Frame::kXml) {
    events = _mm_or_si128(events, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')),
                                               _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                                                            _mm_cmpeq_epi8(v, _mm_set1_epi8('>')))));
  } else if constexpr (kFrame == Frame::kJson) {
    events = _mm_or_si128(events, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)),
                                               _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                            _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')))));
  }
  return static_cast<uint32_t>(_mm_movemask_epi8(events));
#else
  uint32_t events = 0;
  for (unsigned k = 0; k < 16; ++k) {
    const uint8_t b = block[k];
    bool event = b < 0x20 || b >= 0x80 || b == '^';
    if constexpr (kFrame == Frame::kXml) event = event || b == '&' || b == '<' || b == '>';
    if constexpr (kFrame == Frame::kJson) event = event || b == 0x7F || b == '"' || b == '\\';
    events |= static_cast<uint32_t>(event) << k;
  }
  return events;
#endif
}

// `count` bytes of a field's text written at `out` in the form `kFrame`: with kMarks, each
// "^x" (x an ASCII letter or digit, made small) closes the subfield open and starts one; the
// bytes from 80h up go through the encoder's rows (the text rows, or in JSON
// the JSON rows, which also escape). Reads up to 32 bytes past `count` (the fields are padded
// by kEncodeSlack); writes up to 32 bytes past what it returns, within the room asked for.
template <Frame kFrame, bool kMarks>
[[gnu::always_inline]] inline char* ConvertText(const TextEncoder& encoder, const uint8_t* bytes, size_t count,
                                                char* out, Found& found) {
  const char(*const table)[8] = kFrame == Frame::kJson ? encoder.json : encoder.text;
  const uint8_t* const lengths = kFrame == Frame::kJson ? encoder.json_length : encoder.text_length;
  const uint8_t* const end = bytes + count;
  const uint8_t* block = bytes;
  while (block < end) {
    const auto length = static_cast<size_t>(end - block < 32 ? end - block : 32);
    // Most fields are shorter than 16 bytes: the second half is looked at only where the text
    // reaches it.
    uint32_t events = BlockEvents<kFrame>(block);
    if (length > 16) events |= BlockEvents<kFrame>(block + 16) << 16;
    events &= static_cast<uint32_t>((uint64_t{1} << length) - 1);
    std::memcpy(out, block, 32);
    const uint8_t* const block_end = block + length;
    // The bytes before `next` are written; those from it on are in place at `out` (up to 32
    // of them) until the next event.
    const uint8_t* next = block;
    while (events != 0) {
      const uint8_t* const at = block + __builtin_ctz(events);
      events &= events - 1;
      out += at - next;
      const uint8_t b = *at;
      next = at + 1;
      if (b >= 0x80) {
        std::memcpy(out, table[b], 8);
        out += lengths[b];
      } else if (b == '^') {
        // A mark when its code is part of the text; else the caret is text.
        if (kMarks && next < end && IsCode(*next)) {
          out = PutNextSubfield<kFrame>(out, SmallCode(*next));
          ++next;
          // ISO 2709's mark is as long as "^x": the bytes after it are in place already.
          if constexpr (kFrame == Frame::kIso) continue;
        } else {
          *out++ = '^';
          if constexpr (kFrame == Frame::kIso) continue;  // one byte for one: the rest stays in place
        }
      } else {
        // Below 20h, or one of the form's own marks.
        found.separators = found.separators || (b >= 0x1D && b <= 0x1F);
        if constexpr (kFrame == Frame::kXml) {
          out = PutXmlLook(out, b, found);
        } else if constexpr (kFrame == Frame::kJson) {
          std::memcpy(out, table[b], 8);
          out += lengths[b];
        } else {
          *out++ = static_cast<char>(b);
          continue;
        }
      }
      // `next` is at most `end` (a mark's code is part of the text): the copy reads within the
      // field's padding.
      std::memcpy(out, next, 32);
    }
    if (next < block_end) {
      out += block_end - next;
      next = block_end;
    }
    block = next;
  }
  return out;
}

}  // namespace marc_text
