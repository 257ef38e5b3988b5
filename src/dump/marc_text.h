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
#include <type_traits>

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

// Each byte's subfield code where it follows a "^": the ASCII digits and letters, a capital
// as its small one (MARC codes are small letters); 0 for any other byte, which leaves the
// caret text. One look-up for both questions.
struct CodeTable {
  char code[256];
};
constexpr CodeTable MakeCodeTable() {
  CodeTable table{};
  for (int c = 0; c < 256; ++c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) table.code[c] = static_cast<char>(c);
    if (c >= 'A' && c <= 'Z') table.code[c] = static_cast<char>(c + ('a' - 'A'));
  }
  return table;
}
inline constexpr CodeTable kCodes = MakeCodeTable();
inline char CodeOf(uint8_t c) { return kCodes.code[c]; }
inline bool IsCode(uint8_t c) { return kCodes.code[c] != 0; }
inline char SmallCode(uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

// The bytes a block of MARCXML or MARC-in-JSON is compared with, made once a record
// (MakeEventBytes): made where they are used, the compiler loaded them again for every field.
// ISO 2709 compares with two constants, which the compiler keeps as they are (its writer
// passes no EventBytes).
struct EventBytes {
#if defined(__SSE2__)
  // XML: 20h (the control bytes are below it, and the bytes from 80h up, as signed bytes), "^"
  // (unused), "&", 7Eh, 62h. JSON: 24h, "^", 03h, quote (unused), 02h.
  __m128i low;
  __m128i caret;
  __m128i first;
  __m128i second;
  __m128i third;
#endif
};

template <Frame kFrame>
[[gnu::always_inline]] inline EventBytes MakeEventBytes() {
  static_assert(kFrame != Frame::kIso);
  EventBytes bytes;
#if defined(__SSE2__)
  bytes.low = _mm_set1_epi8(kFrame == Frame::kXml ? 0x20 : 0x24);
  bytes.caret = _mm_set1_epi8('^');
  bytes.first = _mm_set1_epi8(kFrame == Frame::kXml ? '&' : 0x03);
  bytes.second = _mm_set1_epi8(kFrame == Frame::kXml ? 0x7E : '"');
  bytes.third = _mm_set1_epi8(kFrame == Frame::kXml ? 0x62 : 0x02);
  // Values the compiler cannot see through, which it then keeps in registers.
  if constexpr (kFrame == Frame::kXml) {
    asm("" : "+x"(bytes.low), "+x"(bytes.first), "+x"(bytes.second), "+x"(bytes.third));
  } else {
    asm("" : "+x"(bytes.low), "+x"(bytes.caret), "+x"(bytes.first), "+x"(bytes.third));
  }
#endif
  return bytes;
}

// A bit for each byte of the 16 at `block` that needs a step of its own: a caret (most begin
// a mark), a control byte or a byte from 80h up (one comparison of signed bytes finds both),
// and the form's own marks: "&", "<", ">" in XML; DEL, quote and backslash in JSON. XML finds
// "^", "<" and ">" in one comparison that also takes a backslash, "|" and "~", which its step then
// leaves as they are: those are rare in a catalogue, and a comparison less is on every block.
template <Frame kFrame>
[[gnu::always_inline]] inline uint32_t BlockEvents(const uint8_t* block, [[maybe_unused]] const EventBytes* marks) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  __m128i events;
  if constexpr (kFrame == Frame::kIso) {
    events = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8('^')));
  } else if constexpr (kFrame == Frame::kXml) {
    // With 62h set, "<" (3Ch), ">" (3Eh), backslash (5Ch), "^" (5Eh), "|" (7Ch) and "~" (7Eh) are
    // all 7Eh, and so are 1Ch and 1Eh, control bytes; no other byte is.
    events = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, marks->low), _mm_cmpeq_epi8(v, marks->first)),
                          _mm_cmpeq_epi8(_mm_or_si128(v, marks->third), marks->second));
  } else {
    // With 02h flipped, the control bytes stay control bytes, the quote (22h) is 20h, DEL (7Fh)
    // 7Dh and the bytes from 80h up stay there: three more makes each a signed byte below 24h,
    // with "|" (7Ch) and "}" (7Dh), whose rows are themselves, and no other byte.
    // A backslash is 5Ch and "^" 5Eh: with 02h set both are "^", and no other byte is.
    events = _mm_or_si128(_mm_cmplt_epi8(_mm_add_epi8(_mm_xor_si128(v, marks->third), marks->first), marks->low),
                          _mm_cmpeq_epi8(_mm_or_si128(v, marks->third), marks->caret));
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
// bytes from 80h up go through the encoder's rows (the text rows, or in JSON the JSON rows,
// which also escape). Reads up to 32 bytes past `count` (the fields are padded by
// kEncodeSlack); writes up to 32 bytes past what it returns, within the room asked for.
// `marks` are the bytes a block is compared with, null for ISO 2709.
//
// Each block of 32 bytes is copied whole, then each event written in its place, and the
// bytes after it copied again behind what it wrote. Byte j of the text goes to `shifted` + j:
// `shifted` is `out` moved on by what the events wrote beyond the bytes they stand for (never
// back: each byte's row, an entity and a subfield's frame are at least as long as what they
// stand for), so that neither an event nor the end of a block keeps any other place.
template <Frame kFrame, bool kMarks>
[[gnu::always_inline]] inline char* ConvertText(const TextEncoder& encoder, const uint8_t* bytes, size_t count,
                                                char* out, const EventBytes* marks, Found& found) {
  // A byte's row and its length, straight from the encoder (one base for both).
  const auto row = [&encoder](uint8_t b) -> const char* {
    return kFrame == Frame::kJson ? encoder.json[b] : encoder.text[b];
  };
  const auto row_length = [&encoder](uint8_t b) -> size_t {
    return kFrame == Frame::kJson ? encoder.json_length[b] : encoder.text_length[b];
  };
  char* shifted = out;
  // The events of the block of `length` bytes at i written (its bytes copied already); returns
  // where the next block starts. `copy`: the bytes a block holds at most, which are what an
  // event copies again behind what it wrote (16 for a last block of up to 16 bytes, most
  // fields' only one).
  const auto write_events = [&](auto copy, size_t i, size_t length, uint32_t events) __attribute__((always_inline)) {
    constexpr size_t kCopy = decltype(copy)::value;
    size_t next = i + length;
    while (events != 0) {
      const size_t j = i + static_cast<unsigned>(__builtin_ctz(events));
      events &= events - 1;
      const uint8_t b = bytes[j];
      char* const at = shifted + j;
      char* after;  // the end of what the event wrote
      size_t from;  // the byte after the ones it stands for
      if (b >= 0x80) {
        std::memcpy(at, row(b), 8);
        after = at + row_length(b);
        from = j + 1;
      } else if (b == '^') {
        // A mark when its code is part of the text; else the caret is text, in place already.
        const char code = kMarks && j + 1 < count ? CodeOf(bytes[j + 1]) : 0;
        if (code == 0) continue;
        after = PutNextSubfield<kFrame>(at, code);
        from = j + 2;
        // The code may be the first byte of the next block.
        if (from > next) next = from;
        // ISO 2709's mark is as long as "^x": the bytes after it are in place already.
        if constexpr (kFrame == Frame::kIso) continue;
      } else {
        // Below 20h, or one of the form's own marks; in XML also a backslash, "|" or "~"
        // (BlockEvents), which stay as they are. (JSON's "|" and "}" are their own rows.)
        if constexpr (kFrame == Frame::kXml) {
          if (b > '>') continue;
        }
        found.separators = found.separators || (b >= 0x1D && b <= 0x1F);
        if constexpr (kFrame == Frame::kXml) {
          after = PutXmlLook(at, b, found);
        } else if constexpr (kFrame == Frame::kJson) {
          std::memcpy(at, row(b), 8);
          after = at + row_length(b);
        } else {
          continue;  // in place already
        }
        from = j + 1;
      }
      shifted = after - from;
      // `from` is at most `count` (a mark's code is part of the text): the copy reads within
      // the field's padding, and takes the rest of the block.
      std::memcpy(after, bytes + from, kCopy);
    }
    return next;
  };
  // Whole blocks first, which need no bound on their events; then the last one, of 1 to 32
  // bytes, which most fields are all of (a mark's code may have taken the first byte of it,
  // or all of it).
  size_t i = 0;
  while (count - i > 32) {
    const uint32_t events = BlockEvents<kFrame>(bytes + i, marks) | BlockEvents<kFrame>(bytes + i + 16, marks) << 16;
    std::memcpy(shifted + i, bytes + i, 32);
    i = write_events(std::integral_constant<size_t, 32>{}, i, 32, events);
  }
  if (i < count) {
    const size_t length = count - i;
    // The second half is looked at and copied only where the text reaches it.
    uint32_t events = BlockEvents<kFrame>(bytes + i, marks);
    if (length > 16) {
      events |= BlockEvents<kFrame>(bytes + i + 16, marks) << 16;
      std::memcpy(shifted + i, bytes + i, 32);
      write_events(std::integral_constant<size_t, 32>{}, i, length, events & text_blocks::kLowBits.of[length]);
    } else {
      std::memcpy(shifted + i, bytes + i, 16);
      write_events(std::integral_constant<size_t, 16>{}, i, length, events & text_blocks::kLowBits.of[length]);
    }
  }
  return shifted + count;
}

}  // namespace marc_text
