// Bytes below 80h are ASCII in every code page offered. Most field text is plain ASCII, so it
// is taken in blocks (32 bytes for the code pages, in text_encoding.h; 16 for UTF-8 input), and
// only the bytes that need a look (a control byte, DEL, a byte from 80h up, and for JSON a
// quote or a backslash) go byte by byte.
// Input is cut into pieces that fit the output buffer, never inside a UTF-8 sequence.
#include "dump/text_encoding.h"

#include <strings.h>

#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "charset/single_byte.h"
#include "charset/utf8.h"
#include "charset/cp437.h"

namespace {

constexpr size_t kPieceBytes = 32768;
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr char kHexDigits[] = "0123456789abcdef";

struct EncodingName {
  const char* option;
  DumpEncoding encoding;
  const char* iconv_name;  // nullptr: no code page conversion
};

constexpr EncodingName kEncodingNames[] = {
    {"cp437", DumpEncoding::kCp437, "CP437"},   {"cp850", DumpEncoding::kCp850, "CP850"},
    {"cp860", DumpEncoding::kCp860, "CP860"},   {"cp1252", DumpEncoding::kCp1252, "CP1252"},
    {"latin1", DumpEncoding::kLatin1, "ISO-8859-1"}, {"utf8", DumpEncoding::kUtf8, nullptr},
    {"raw", DumpEncoding::kRaw, nullptr},
};

const char* IconvName(DumpEncoding encoding) {
  for (const EncodingName& name : kEncodingNames) {
    if (name.encoding == encoding) return name.iconv_name;
  }
  return nullptr;
}

char* PutCodePoint(char* out, char32_t cp) { return out + EncodeUtf8(cp, out); }

char* PutReplacement(char* out) {
  std::memcpy(out, kReplacement, 3);
  return out + 3;
}

// "\u00XX" for a code point of the Basic Multilingual Plane.
char* PutJsonEscape(char* out, char32_t cp) {
  *out++ = '\\';
  *out++ = 'u';
  for (int shift = 12; shift >= 0; shift -= 4) *out++ = kHexDigits[(cp >> shift) & 15];
  return out;
}

// What becomes of a character that steers a terminal: kept (exchange formats), shown as U+FFFD
// (the listing) or escaped (JSON).
enum class Steering : uint8_t { kKeep, kStandIn, kEscape };

// Well-formed UTF-8 is copied; each ill-formed piece (a byte that cannot begin a sequence, or
// a lead byte with the continuation bytes that fit it before the sequence breaks off) becomes
// one U+FFFD, the usual "maximal subpart" rule. The characters that steer a terminal are two
// or three bytes long, so that their stand-in and their escape fit the room of three and six
// bytes a byte.
size_t CheckUtf8(const uint8_t* in, size_t count, char* out, Steering steering) {
  char* const begin = out;
  size_t i = 0;
  while (i < count) {
    if (in[i] < 0x80) {
      *out++ = static_cast<char>(in[i++]);
      continue;
    }
    const Utf8Char piece = DecodeUtf8(in + i, count - i);
    if (piece.well_formed && steering != Steering::kKeep && SteersTerminal(piece.code_point)) {
      out = steering == Steering::kStandIn ? PutReplacement(out) : PutJsonEscape(out, piece.code_point);
    } else if (piece.well_formed) {
      std::memcpy(out, in + i, piece.length);
      out += piece.length;
    } else {
      out = PutReplacement(out);
    }
    i += piece.length;
  }
  return static_cast<size_t>(out - begin);
}

void SetRow(char (&row)[8], uint8_t& length, const char* text, size_t count) {
  std::memcpy(row, text, count);
  length = static_cast<uint8_t>(count);
}

void SetJsonEscape(TextEncoder* encoder, uint8_t b) {
  char escape[8];
  char* end = escape;
  *end++ = '\\';
  switch (b) {
    case '"': *end++ = '"'; break;
    case '\\': *end++ = '\\'; break;
    case '\b': *end++ = 'b'; break;
    case '\f': *end++ = 'f'; break;
    case '\n': *end++ = 'n'; break;
    case '\r': *end++ = 'r'; break;
    case '\t': *end++ = 't'; break;
    default:
      *end++ = 'u';
      *end++ = '0';
      *end++ = '0';
      *end++ = kHexDigits[b >> 4];
      *end++ = kHexDigits[b & 15];
  }
  SetRow(encoder->json[b], encoder->json_length[b], escape, static_cast<size_t>(end - escape));
}

// Bytes below 80h: ASCII, control bytes as glyphs in listings and escaped in JSON, as are
// '"', '\' and DEL (valid in JSON as it is, but no terminal should get it).
void FillLowBytes(TextEncoder* encoder) {
  for (int b = 0; b < 0x80; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    const char plain = static_cast<char>(b);
    if (b >= 0x20 && b < 0x7F) {
      SetRow(encoder->listing[b], encoder->listing_length[b], &plain, 1);
    } else {
      char glyph[8];
      SetRow(encoder->listing[b], encoder->listing_length[b], glyph,
             static_cast<size_t>(PutCodePoint(glyph, kCp437Glyph[b]) - glyph));
    }
    SetRow(encoder->text[b], encoder->text_length[b], &plain, 1);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
      SetRow(encoder->json[b], encoder->json_length[b], &plain, 1);
    } else {
      SetJsonEscape(encoder, byte);
    }
  }
}

// Each byte from 80h up by the code page's table, asked of iconv once; a byte the code page
// leaves undefined (as CP1252 does 81h) becomes U+FFFD.
int FillHighBytes(const char* iconv_name, TextEncoder* encoder) {
  SingleByteTable table;
  if (BuildSingleByteTable(iconv_name, &table) != CodePageError::kNone) return EINVAL;
  for (int b = 0x80; b < 0x100; ++b) {
    const char32_t code_point = table.high[b - 0x80];
    char utf8[4];
    const size_t length = code_point != 0 ? EncodeUtf8(code_point, utf8) : 3;
    if (code_point == 0) std::memcpy(utf8, kReplacement, 3);
    SetRow(encoder->text[b], encoder->text_length[b], utf8, length);
    // Decided here, once a byte: the stand-ins cost nothing as the text goes through.
    if (SteersTerminal(code_point)) {
      char escape[8];
      SetRow(encoder->listing[b], encoder->listing_length[b], kReplacement, 3);
      SetRow(encoder->json[b], encoder->json_length[b], escape,
             static_cast<size_t>(PutJsonEscape(escape, code_point) - escape));
    } else {
      SetRow(encoder->listing[b], encoder->listing_length[b], utf8, length);
      SetRow(encoder->json[b], encoder->json_length[b], utf8, length);
    }
  }
  return 0;
}

// Raw: unchanged in listings; in JSON by number, \u0080 to \u00ff.
void FillRawHighBytes(TextEncoder* encoder) {
  for (int b = 0x80; b < 0x100; ++b) {
    const char byte = static_cast<char>(b);
    SetRow(encoder->listing[b], encoder->listing_length[b], &byte, 1);
    SetRow(encoder->text[b], encoder->text_length[b], &byte, 1);
    SetJsonEscape(encoder, static_cast<uint8_t>(b));
  }
}

size_t HighRunEnd(const uint8_t* bytes, size_t from, size_t count) {
  while (from < count && bytes[from] >= 0x80) ++from;
  return from;
}

// How much of `count` bytes to take as one piece: all, or kPieceBytes backed off so that a
// UTF-8 sequence is not cut.
size_t PieceLength(const uint8_t* bytes, size_t count) {
  if (count <= kPieceBytes) return count;
  size_t n = kPieceBytes;
  for (int k = 0; k < 3 && (bytes[n] & 0xC0) == 0x80; ++k) --n;
  return n;
}

using text_blocks::Shape;

template <Shape kShape>
constexpr Steering kSteering = kShape == Shape::kListing ? Steering::kStandIn
                               : kShape == Shape::kJson  ? Steering::kEscape
                                                         : Steering::kKeep;

// A bit for each of the block's first `length` bytes (at most 16) that needs a look, the
// block copied to `out` as it is.
template <Shape kShape>
inline unsigned LookMask(const uint8_t* block, size_t length, char* out) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
  return text_blocks::LookMask16<kShape>(v) & ((1u << length) - 1);
#else
  std::memcpy(out, block, 16);
  unsigned look = 0;
  for (size_t k = 0; k < length; ++k) look |= static_cast<unsigned>(text_blocks::NeedsLook<kShape>(block[k])) << k;
  return look;
#endif
}

// For utf8: `count` bytes through one of the encoder's tables into `out`, sixteen at a time:
// a block is copied whole, and each byte of it that needs a look is written by its row with
// the rest of the block copied again after it; a run of bytes from 80h up goes through the
// check. `out` has room for the widest rows of all the bytes and 16 more, and the input can be
// read 16 bytes past `count` (the bytes there are never written out).
// Inline in EncodeCheckedUtf8, so that a piece costs one call.
template <Shape kShape>
[[gnu::always_inline]] inline char* EncodeUtf8ThroughTable(const char (*table)[8], const uint8_t* lengths, const uint8_t* bytes, size_t count,
                             char* out) {
  size_t i = 0;
  while (i < count) {
    const uint8_t* const block = bytes + i;
    const size_t block_length = count - i < 16 ? count - i : 16;
    unsigned look = LookMask<kShape>(block, block_length, out);
    size_t done = 0;  // bytes of the block written
    bool high_run = false;
    while (look != 0) {
      const auto k = static_cast<size_t>(__builtin_ctz(look));
      look &= look - 1;
      out += k - done;  // the plain bytes before it are in place already
      const uint8_t b = block[k];
      if (b >= 0x80 && (b < 0xC2 || b > 0xF4)) {
        // A byte that begins no sequence (a continuation byte met at a character's start, or
        // a lead that no sequence has): one ill-formed piece, one U+FFFD, as the check writes
        // it, without leaving the block. Text of a single-byte page read as UTF-8 is mostly
        // ASCII and such bytes.
        out = PutReplacement(out);
        done = k + 1;
        std::memcpy(out, block + done, 16);
        continue;
      }
      if (b >= 0x80) {
        done = k;
        high_run = true;
        break;
      }
      std::memcpy(out, table[b], 8);
      out += lengths[b];
      done = k + 1;
      std::memcpy(out, block + done, 16);
    }
    if (high_run) {
      i += done;
      const size_t end = HighRunEnd(bytes, i, count);
      out += CheckUtf8(bytes + i, end - i, out, kSteering<kShape>);
      i = end;
      continue;
    }
    out += block_length - done;
    i += block_length;
  }
  return out;
}

}  // namespace

bool ParseEncodingName(std::string_view name, DumpEncoding* encoding) {
  for (const EncodingName& entry : kEncodingNames) {
    if (name.size() == std::strlen(entry.option) &&
        strncasecmp(name.data(), entry.option, name.size()) == 0) {
      *encoding = entry.encoding;
      return true;
    }
  }
  return false;
}

bool ParseEncodingName(std::string_view name, EncodingChoice* choice, std::string* problem) {
  *choice = EncodingChoice{};
  if (ParseEncodingName(name, &choice->encoding)) return true;
  if (IsUtf8Name(name)) {
    choice->encoding = DumpEncoding::kUtf8;
    return true;
  }
  if (name.size() == 4 && strncasecmp(name.data(), "auto", 4) == 0) {
    choice->encoding = DumpEncoding::kAuto;
    return true;
  }
  SingleByteTable table;
  const CodePageError error = BuildSingleByteTable(name, &table);
  if (error != CodePageError::kNone) {
    *problem = CodePageErrorText(error);
    return false;
  }
  choice->encoding = DumpEncoding::kNamed;
  choice->name = std::string(name);
  return true;
}

int OpenTextEncoder(DumpEncoding encoding, TextEncoder* encoder) {
  *encoder = TextEncoder{};
  encoder->encoding = encoding;
  FillLowBytes(encoder);
  if (encoding == DumpEncoding::kRaw) {
    FillRawHighBytes(encoder);
    return 0;
  }
  const char* name = IconvName(encoding);
  return name == nullptr ? 0 : FillHighBytes(name, encoder);
}

int OpenTextEncoder(const EncodingChoice& choice, TextEncoder* encoder) {
  if (choice.encoding != DumpEncoding::kNamed) return OpenTextEncoder(choice.encoding, encoder);
  *encoder = TextEncoder{};
  encoder->encoding = DumpEncoding::kNamed;
  FillLowBytes(encoder);
  return FillHighBytes(choice.name.c_str(), encoder);
}

size_t ConvertHighBytes(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out) {
  if (encoder.encoding == DumpEncoding::kUtf8) return CheckUtf8(bytes, count, out, Steering::kKeep);
  char* at = out;
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(at, encoder.text[bytes[i]], 8);
    at += encoder.text_length[bytes[i]];
  }
  return static_cast<size_t>(at - out);
}

void AppendFieldText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, std::string* out) {
  if (encoder.encoding == DumpEncoding::kRaw) {
    out->append(reinterpret_cast<const char*>(bytes), count);
    return;
  }
  size_t i = 0;
  while (i < count) {
    size_t end = i;
    while (end < count && bytes[end] < 0x80) ++end;
    out->append(reinterpret_cast<const char*>(bytes + i), end - i);
    i = end;
    while (end < count && bytes[end] >= 0x80) ++end;
    if (end == i) continue;
    const size_t at = out->size();
    out->resize(at + 3 * (end - i) + 8);
    out->resize(at + ConvertHighBytes(encoder, bytes + i, end - i, out->data() + at));
    i = end;
  }
}

char* text_blocks::EncodeCheckedUtf8(Shape shape, const TextEncoder& encoder, const uint8_t* bytes, size_t count,
                                     char* out) {
  switch (shape) {
    case Shape::kListing:
      return EncodeUtf8ThroughTable<Shape::kListing>(encoder.listing, encoder.listing_length, bytes, count, out);
    case Shape::kJson:
      return EncodeUtf8ThroughTable<Shape::kJson>(encoder.json, encoder.json_length, bytes, count, out);
    case Shape::kData: break;
  }
  return EncodeUtf8ThroughTable<Shape::kData>(encoder.text, encoder.text_length, bytes, count, out);
}

bool HoldsIsoSeparator(const uint8_t* bytes, size_t count) {
#if defined(__SSE2__)
  for (size_t i = 0; i < count; i += 16) {
    unsigned mask = text_blocks::SeparatorMask16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
    if (count - i < 16) mask &= (1u << (count - i)) - 1;
    if (mask != 0) return true;
  }
  return false;
#else
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] >= 0x1D && bytes[i] <= 0x1F) return true;
  }
  return false;
#endif
}

namespace {

// Bytes in pieces that fit the output buffer, `widest` output bytes a byte at most; each
// piece copied first into a buffer that can be read past its end.
template <char* (*kEncode)(const TextEncoder&, const uint8_t*, size_t, char*)>
void PutInPieces(const TextEncoder& encoder, size_t widest, const uint8_t* bytes, size_t count, OutputBuffer& out) {
  static thread_local uint8_t padded[kPieceBytes + kEncodeSlack];
  while (count > 0) {
    const size_t piece = PieceLength(bytes, count);
    std::memcpy(padded, bytes, piece);
    std::memset(padded + piece, 0, kEncodeSlack);
    char* const begin = ReserveOutput(out, widest * piece + kEncodeSlack);
    CommitOutput(out, static_cast<size_t>(kEncode(encoder, padded, piece, begin) - begin));
    bytes += piece;
    count -= piece;
  }
}

}  // namespace

void PutListingText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, OutputBuffer& out) {
  PutInPieces<EncodeListingText>(encoder, kListingWidest, bytes, count, out);
}

void PutJsonString(const TextEncoder& encoder, const uint8_t* bytes, size_t count, OutputBuffer& out) {
  PutChar(out, '"');
  PutInPieces<EncodeJsonText>(encoder, kJsonWidest, bytes, count, out);
  PutChar(out, '"');
}
