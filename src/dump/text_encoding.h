// The field bytes as the dump writes them: decoded from the chosen code page into UTF-8 (the
// C library's iconv does the code pages; UTF-8 input is checked here, each ill-formed piece
// becoming U+FFFD), or passed on as raw bytes. Two shapes of output: listing text, in which
// the control bytes 00h-1Fh and 7Fh become the glyphs the browser's screen shows for them, so
// that no field can break a line or reach a terminal as a control sequence; and JSON string
// contents, escaped so that every line is valid JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "charset/char_width.h"
#include "dump/output_buffer.h"

// The short names, and kNamed for any other single-byte code page iconv knows; kAuto is settled
// into one of the others once the database is open.
enum class DumpEncoding : uint8_t { kCp437, kCp850, kCp860, kCp1252, kLatin1, kUtf8, kRaw, kNamed, kAuto };

struct EncodingChoice {
  DumpEncoding encoding = DumpEncoding::kCp437;
  std::string name;  // for kNamed: the name as given, which iconv knows
};

// The short names alone: "cp437", "cp850", "cp860", "cp1252", "latin1", "utf8" or "raw", in
// any case.
bool ParseEncodingName(std::string_view name, DumpEncoding* encoding);

// The short names, "utf-8", or the
// name of any single-byte, ASCII-based code page iconv knows (ISO-8859-2, WINDOWS-1252, CP852,
// KOI8-R, ...), all in any case. False, with the reason in `problem`, for anything else.
bool ParseEncodingName(std::string_view name, EncodingChoice* choice, std::string* problem);

// What each byte becomes, in a listing and in a JSON string, looked up once when the encoder
// opens: the code pages are single-byte, so iconv is asked once for each byte from 80h up
// and every field is then converted through its answers, not by calling iconv again for
// every run of accented letters. Rows are padded to eight bytes so that a byte's text is
// copied in one move. For utf8 the rows of bytes from 80h up are unused: those go through
// the UTF-8 check.
// The listing rows also hold the stand-in for a character no terminal should be sent (below),
// and the JSON rows its \u escape; the text rows of bytes from 80h up hold the character itself,
// for exchange formats.
struct TextEncoder {
  DumpEncoding encoding = DumpEncoding::kCp437;
  char listing[256][8] = {};
  uint8_t listing_length[256] = {};
  char json[256][8] = {};
  uint8_t json_length[256] = {};
  char text[256][8] = {};  // below 80h each byte itself
  uint8_t text_length[256] = {};
};

// Characters that steer a terminal (SteersTerminal, charset/char_width.h): the listing shows
// each as U+FFFD, as it shows ill-formed UTF-8; JSON writes it as a \u escape (the same text
// decoded).

// Opens the conversion once for the whole run. Returns 0, or errno when the C library lacks
// the code page.
int OpenTextEncoder(DumpEncoding encoding, TextEncoder* encoder);
// The same for a choice by name (not kAuto, which the caller settles first).
int OpenTextEncoder(const EncodingChoice& choice, TextEncoder* encoder);

// Listing text: UTF-8 with the control bytes as glyphs; with raw, the bytes unchanged.
void PutListingText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, OutputBuffer& out);
inline void PutListingText(const TextEncoder& encoder, std::string_view text, OutputBuffer& out) {
  PutListingText(encoder, reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
}

// A JSON string, quotes included: '"', '\' and the control bytes escaped, the rest as UTF-8.
// With raw, every byte from 80h up is written as \u0080 to \u00ff, the code point of the
// same number, so that the line is plain ASCII and every byte can be had back.
void PutJsonString(const TextEncoder& encoder, const uint8_t* bytes, size_t count, OutputBuffer& out);

// A field's text as data, for an exchange format rather than for a terminal: UTF-8 from the
// code page (as in JSON), every byte below 80h unchanged, control bytes included; with raw,
// the bytes unchanged. Appended to `out`.
void AppendFieldText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, std::string* out);

// The same straight into memory the caller has made room in: at most kListingWidest (listing)
// or kJsonWidest (JSON, quotes not included) bytes a byte, and kEncodeSlack more, since runs
// are copied in whole blocks; for the same reason the input must be readable kEncodeSlack
// bytes past `count` (what lies there is never written out). Each returns the end of what it
// wrote. Inline (below), so that each format's loop over a record's fields has the
// conversion in place: most fields are a few dozen bytes, and a call each cost as much as
// converting one.
constexpr size_t kListingWidest = 3;
constexpr size_t kJsonWidest = 6;
constexpr size_t kEncodeSlack = 32;
[[gnu::always_inline]] inline char* EncodeListingText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out);
[[gnu::always_inline]] inline char* EncodeJsonText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out);
// AppendFieldText's text the same way: at most kListingWidest bytes a byte.
[[gnu::always_inline]] inline char* EncodeDataText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out);
// Whether the bytes hold 1Dh, 1Eh or 1Fh, the separators of ISO 2709; reads up to 16 bytes past
// `count`, as the conversions do.
bool HoldsIsoSeparator(const uint8_t* bytes, size_t count);
// EncodeDataText, and in `separators` whether the bytes hold any of those, found in the same
// pass where it can be.
[[gnu::always_inline]] inline char* EncodeDataText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out,
                            bool* separators);

// The UTF-8 form of `count` bytes that are all 80h or above, in the encoder's code page, into
// `out`, which has room for 3 × count + 8 bytes. Returns the bytes written. Bytes the code page
// does not define, and ill-formed UTF-8, become U+FFFD: nothing is dropped.
size_t ConvertHighBytes(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out);

// The conversion of whole blocks, for the inline functions above.
namespace text_blocks {

// The three shapes of text: listing, JSON string, and data (only the bytes from 80h up change).
enum class Shape : uint8_t { kListing, kJson, kData };

// Whether a byte needs a look in a shape: a control byte, DEL, a byte from 80h up, and for JSON
// a quote or a backslash; for data only the bytes from 80h up.
template <Shape kShape>
constexpr bool NeedsLook(uint8_t b) {
  if constexpr (kShape == Shape::kData) return b >= 0x80;
  return b < 0x20 || b >= 0x7F || (kShape == Shape::kJson && (b == '"' || b == '\\'));
}

#if defined(__SSE2__)
// Sixteen bytes at once: a bit for each byte that needs a look, its top bit. With 20h taken
// away, the plain bytes 20h to 7Eh are 00h to 5Eh and every other byte (controls, DEL, 80h up)
// 5Fh or more; 21h more, held at FFh, sets the top bit of exactly those. No comparison.
template <Shape kShape>
inline unsigned LookMask16(__m128i v) {
  if constexpr (kShape == Shape::kData) return static_cast<unsigned>(_mm_movemask_epi8(v));
  __m128i look = _mm_adds_epu8(_mm_sub_epi8(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x21));
  if constexpr (kShape == Shape::kJson) {
    look = _mm_or_si128(look, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(look));
}

// A bit for each of sixteen bytes that is 1Dh, 1Eh or 1Fh: the bytes that become 7Dh to 7Fh
// when 60h is added, and the only ones that land there from below 20h; compared after the
// move, as signed bytes.
inline unsigned SeparatorMask16(__m128i v) {
  const __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(0x60));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(moved, _mm_set1_epi8(0x7C))));
}
#endif

// The low `n` bits set, for n from 0 to 32: a block's bytes in its mask by one look in a row,
// where the shift took four steps.
struct LowBitMasks {
  uint32_t of[33];
};
constexpr LowBitMasks MakeLowBitMasks() {
  LowBitMasks masks{};
  for (int n = 0; n <= 32; ++n) masks.of[n] = static_cast<uint32_t>((uint64_t{1} << n) - 1);
  return masks;
}
inline constexpr LowBitMasks kLowBits = MakeLowBitMasks();

// The block of kWidth bytes (16 or 32) at `block` copied whole to `out`, and a bit for each of
// its first `length` bytes (at most kWidth) that needs a look; with kSeparators, a bit in
// `separators` for each of those that is 1Dh, 1Eh or 1Fh.
template <Shape kShape, bool kSeparators, size_t kWidth = 32>
[[gnu::always_inline]] inline uint32_t TakeBlock(const uint8_t* block, size_t length, char* out,
                                                 uint32_t* separators) {
  static_assert(kWidth == 16 || kWidth == 32);
  const uint32_t in_block = kLowBits.of[length];
#if defined(__SSE2__)
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
  if constexpr (kWidth == 16) {
    if constexpr (kSeparators) *separators |= SeparatorMask16(low) & in_block;
    return LookMask16<kShape>(low) & in_block;
  } else {
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
    if constexpr (kSeparators) *separators |= (SeparatorMask16(low) | SeparatorMask16(high) << 16) & in_block;
    return (LookMask16<kShape>(low) | LookMask16<kShape>(high) << 16) & in_block;
  }
#else
  std::memcpy(out, block, kWidth);
  uint32_t look = 0;
  for (size_t k = 0; k < length; ++k) {
    look |= static_cast<uint32_t>(NeedsLook<kShape>(block[k])) << k;
    if constexpr (kSeparators) *separators |= static_cast<uint32_t>(block[k] >= 0x1D && block[k] <= 0x1F) << k;
  }
  return look;
#endif
}

// The bytes of a block taken by TakeBlock that need a look, each written by its row with the
// rest of the block (kWidth bytes) copied again after it. Returns the end of the block's text.
template <size_t kWidth>
[[gnu::always_inline]] inline char* WriteLooks(const char (*table)[8], const uint8_t* lengths, const uint8_t* block,
                                               size_t block_length, uint32_t look, char* out) {
  size_t done = 0;  // bytes of the block written
  while (look != 0) {
    const size_t k = static_cast<unsigned>(__builtin_ctz(look));
    look &= look - 1;
    out += k - done;  // the plain bytes before it are in place already
    const uint8_t b = block[k];
    std::memcpy(out, table[b], 8);
    out += lengths[b];
    done = k + 1;
    std::memcpy(out, block + done, kWidth);
  }
  return out + (block_length - done);
}

// `count` bytes through one of the encoder's tables into `out`, 32 at a time: a block is
// copied whole, and each byte of it that needs a look is written by its row with the rest of
// the block copied again after it. Most fields of a catalogue are shorter than a block and
// hold an accented letter or two, so a field is mostly one block and a step a letter; half of
// them are no longer than 16 bytes, which take one block of 16, half the work. `out` has room
// for the widest rows of all the bytes and 32 more, and the input can be read 32 bytes past
// `count` (the bytes there are never written out). With kSeparators, whether the bytes hold
// 1Dh, 1Eh or 1Fh is found in the same pass, into `separators`.
template <Shape kShape, bool kSeparators = false>
[[gnu::always_inline]] inline char* EncodeThroughTable(const char (*table)[8], const uint8_t* lengths,
                                                       const uint8_t* bytes, size_t count, char* out,
                                                       bool* separators = nullptr) {
  static_assert(kEncodeSlack >= 32);
  uint32_t found_separators = 0;
  if (count - 1 < 16) {  // 1 to 16 bytes; none may have no pointer at all
    const uint32_t look = TakeBlock<kShape, kSeparators, 16>(bytes, count, out, &found_separators);
    out = WriteLooks<16>(table, lengths, bytes, count, look, out);
  } else if (count <= 32) {  // one block, without the loop's steps
    const uint32_t look = TakeBlock<kShape, kSeparators>(bytes, count, out, &found_separators);
    out = WriteLooks<32>(table, lengths, bytes, count, look, out);
  } else {
    // Whole blocks, which need no mask, then the last one.
    size_t i = 0;
    for (; count - i > 32; i += 32) {
      const uint32_t look = TakeBlock<kShape, kSeparators>(bytes + i, 32, out, &found_separators);
      out = WriteLooks<32>(table, lengths, bytes + i, 32, look, out);
    }
    const uint32_t look = TakeBlock<kShape, kSeparators>(bytes + i, count - i, out, &found_separators);
    out = WriteLooks<32>(table, lengths, bytes + i, count - i, look, out);
  }
  if constexpr (kSeparators) *separators = found_separators != 0;
  return out;
}

// Raw bytes as they are; an empty field may have no bytes at all, and no pointer to them.
inline char* CopyRaw(const uint8_t* bytes, size_t count, char* out) {
  if (count > 0) std::memcpy(out, bytes, count);
  return out + count;
}

// The UTF-8 way, whose bytes from 80h up are checked as sequences: out of line.
char* EncodeCheckedUtf8(Shape shape, const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out);

// The UTF-8 way for one piece: a piece of one block that holds nothing to look at (plain ASCII:
// a tag's text, a year, a code, most of a catalogue's pieces) is copied in place, without the
// call (its entry, exit and choice of shape were a tenth of a UTF-8 listing's instructions);
// every other piece, and an empty one (which may have no bytes at all), goes through the check.
template <Shape kShape>
[[gnu::always_inline]] inline char* EncodeUtf8Piece(const TextEncoder& encoder, const uint8_t* bytes, size_t count,
                                                    char* out) {
  static_assert(kEncodeSlack >= 32);
  if (count - 1 < 32 && TakeBlock<kShape, false>(bytes, count, out, nullptr) == 0) return out + count;
  return EncodeCheckedUtf8(kShape, encoder, bytes, count, out);
}

// One block of the UTF-8 way in place (below): the bytes of a block taken by TakeBlock that need
// a look, each written as the check would write it, with the rest of the block (kWidth bytes)
// copied again after it. Returns the end of the block's text, or nullptr at the first byte
// that may begin a sequence, with `*stop` at its place in the block and `*out` at its place
// in the output.
template <size_t kWidth>
[[gnu::always_inline]] inline char* WriteUtf8Looks(const char (*table)[8], const uint8_t* lengths,
                                                   const uint8_t* block, size_t block_length, uint32_t look,
                                                   char** out, size_t* stop) {
  char* at = *out;
  size_t done = 0;  // bytes of the block written
  while (look != 0) {
    const size_t k = static_cast<unsigned>(__builtin_ctz(look));
    look &= look - 1;
    at += k - done;  // the plain bytes before it are in place already
    const uint8_t b = block[k];
    if (b < 0x80) {
      std::memcpy(at, table[b], 8);
      at += lengths[b];
    } else if (b < 0xC2 || b > 0xF4) {
      std::memcpy(at, "\xEF\xBF\xBD", 3);  // U+FFFD
      at += 3;
    } else {
      *out = at;
      *stop = k;
      return nullptr;
    }
    done = k + 1;
    std::memcpy(at, block + done, kWidth);
  }
  return at + (block_length - done);
}

// The UTF-8 way with the common bytes in place, for a caller that takes it often (the UTF-8
// listing): blocks as through a table (one of 16 for a short text), a byte below 80h that
// needs a look by its row, a byte from 80h up that begins no sequence as the one U+FFFD the
// check would write, and only from the first byte that may begin a sequence on, the rest
// through the check. Text of a single-byte page read as UTF-8 is mostly ASCII and such bytes,
// and never leaves the loop.
template <Shape kShape>
[[gnu::always_inline]] inline char* EncodeUtf8InPlace(const char (*table)[8], const uint8_t* lengths,
                                                      const TextEncoder& encoder, const uint8_t* bytes, size_t count,
                                                      char* out) {
  static_assert(kEncodeSlack >= 32);
  size_t stop = 0;
  if (count - 1 < 16) {  // 1 to 16 bytes; none may have no pointer at all
    const uint32_t look = TakeBlock<kShape, false, 16>(bytes, count, out, nullptr);
    char* const end = WriteUtf8Looks<16>(table, lengths, bytes, count, look, &out, &stop);
    return end != nullptr ? end : EncodeCheckedUtf8(kShape, encoder, bytes + stop, count - stop, out);
  }
  if (count == 0) return out;  // an empty text may have no bytes at all
  // Whole blocks, which need no mask, then the last one.
  size_t i = 0;
  for (; count - i > 32; i += 32) {
    const uint32_t look = TakeBlock<kShape, false>(bytes + i, 32, out, nullptr);
    char* const end = WriteUtf8Looks<32>(table, lengths, bytes + i, 32, look, &out, &stop);
    if (end == nullptr) return EncodeCheckedUtf8(kShape, encoder, bytes + i + stop, count - i - stop, out);
    out = end;
  }
  const uint32_t look = TakeBlock<kShape, false>(bytes + i, count - i, out, nullptr);
  char* const end = WriteUtf8Looks<32>(table, lengths, bytes + i, count - i, look, &out, &stop);
  return end != nullptr ? end : EncodeCheckedUtf8(kShape, encoder, bytes + i + stop, count - i - stop, out);
}

}  // namespace text_blocks

[[gnu::always_inline]] inline char* EncodeListingText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out) {
  using text_blocks::Shape;
  if (encoder.encoding == DumpEncoding::kRaw) return text_blocks::CopyRaw(bytes, count, out);
  if (encoder.encoding == DumpEncoding::kUtf8) {
    return text_blocks::EncodeUtf8InPlace<Shape::kListing>(encoder.listing, encoder.listing_length, encoder, bytes, count, out);
  }
  return text_blocks::EncodeThroughTable<Shape::kListing>(encoder.listing, encoder.listing_length, bytes, count, out);
}

[[gnu::always_inline]] inline char* EncodeJsonText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out) {
  using text_blocks::Shape;
  if (encoder.encoding == DumpEncoding::kUtf8) return text_blocks::EncodeUtf8Piece<Shape::kJson>(encoder, bytes, count, out);
  return text_blocks::EncodeThroughTable<Shape::kJson>(encoder.json, encoder.json_length, bytes, count, out);
}

[[gnu::always_inline]] inline char* EncodeDataText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out) {
  using text_blocks::Shape;
  if (encoder.encoding == DumpEncoding::kRaw) return text_blocks::CopyRaw(bytes, count, out);
  if (encoder.encoding == DumpEncoding::kUtf8) return text_blocks::EncodeUtf8Piece<Shape::kData>(encoder, bytes, count, out);
  // Only bytes from 80h up are looked at, through the rows of the exchange text.
  return text_blocks::EncodeThroughTable<Shape::kData>(encoder.text, encoder.text_length, bytes, count, out);
}

[[gnu::always_inline]] inline char* EncodeDataText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out,
                            bool* separators) {
  if (encoder.encoding != DumpEncoding::kRaw && encoder.encoding != DumpEncoding::kUtf8) {
    return text_blocks::EncodeThroughTable<text_blocks::Shape::kData, true>(encoder.text, encoder.text_length, bytes,
                                                                            count, out, separators);
  }
  *separators = HoldsIsoSeparator(bytes, count);
  return EncodeDataText(encoder, bytes, count, out);
}
