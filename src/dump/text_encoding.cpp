// Bytes below 80h are ASCII in every code page offered. Most field text is plain ASCII, so it
// is taken eight bytes at a time while no byte of the eight needs a look (a control byte, DEL,
// a byte from 80h up, and for JSON a quote or a backslash); everything else goes byte by byte.
// Input is cut into pieces that fit the output buffer, never inside a UTF-8 sequence.
#include "dump/text_encoding.h"

#include <strings.h>

#include <cerrno>
#include <cstring>

#include "charset/single_byte.h"
#include "charset/utf8.h"
#include "platform/cp437.h"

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

// Eight bytes at once: whether any byte is below 20h, is 7Fh, or is 80h and above (and, for
// JSON, is '"' or '\'). Each test is the usual exact "some byte is zero / is less than"
// trick on a 64-bit word.
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

// A borrow can only mark bytes above a byte that truly matches, so the lowest marked byte is
// always a true one: the bytes before it (in memory order, the word being little-endian) can
// be copied as they are.
inline uint64_t ZeroByteBits(uint64_t w) { return (w - kOnes) & ~w & kHighs; }

inline uint64_t LookBits(uint64_t w) {
  return (w & kHighs) | ((w - 0x20 * kOnes) & ~w & kHighs) | ZeroByteBits(w ^ (0x7F * kOnes));
}

inline uint64_t LookBitsInJson(uint64_t w) {
  return LookBits(w) | ZeroByteBits(w ^ ('"' * kOnes)) | ZeroByteBits(w ^ ('\\' * kOnes));
}

// How many bytes of the word at `bytes` can be copied as they are: 8, or the index of the
// first byte that needs a look. The eight bytes are copied to `out` whatever the answer.
template <uint64_t (*kBits)(uint64_t)>
inline size_t CopyPlain(const uint8_t* bytes, char* out) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  std::memcpy(out, &word, 8);
  const uint64_t bits = kBits(word);
  return bits == 0 ? 8 : static_cast<size_t>(__builtin_ctzll(bits) >> 3);
}

char* PutCodePoint(char* out, char32_t cp) { return out + EncodeUtf8(cp, out); }

char* PutReplacement(char* out) {
  std::memcpy(out, kReplacement, 3);
  return out + 3;
}

// Well-formed UTF-8 is copied; each ill-formed piece (a byte that cannot begin a sequence, or
// a lead byte with the continuation bytes that fit it before the sequence breaks off) becomes
// one U+FFFD, the usual "maximal subpart" rule.
size_t CheckUtf8(const uint8_t* in, size_t count, char* out) {
  char* const begin = out;
  size_t i = 0;
  while (i < count) {
    if (in[i] < 0x80) {
      *out++ = static_cast<char>(in[i++]);
      continue;
    }
    const Utf8Char piece = DecodeUtf8(in + i, count - i);
    if (piece.well_formed) {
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
    if (code_point != 0) {
      char utf8[4];
      SetRow(encoder->listing[b], encoder->listing_length[b], utf8, EncodeUtf8(code_point, utf8));
    } else {
      SetRow(encoder->listing[b], encoder->listing_length[b], kReplacement, 3);
    }
    SetRow(encoder->json[b], encoder->json_length[b], encoder->listing[b], encoder->listing_length[b]);
  }
  return 0;
}

// Raw: unchanged in listings; in JSON by number, \u0080 to \u00ff.
void FillRawHighBytes(TextEncoder* encoder) {
  for (int b = 0x80; b < 0x100; ++b) {
    const char byte = static_cast<char>(b);
    SetRow(encoder->listing[b], encoder->listing_length[b], &byte, 1);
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

// One byte by its row of `table`; for utf8 a run of bytes from 80h up through the check.
inline char* PutLooked(const TextEncoder& encoder, const char (*table)[8], const uint8_t* lengths,
                       const uint8_t* bytes, size_t* i, size_t piece, char* at) {
  const uint8_t b = bytes[*i];
  if (b >= 0x80 && encoder.encoding == DumpEncoding::kUtf8) {
    const size_t end = HighRunEnd(bytes, *i, piece);
    at += CheckUtf8(bytes + *i, end - *i, at);
    *i = end;
    return at;
  }
  std::memcpy(at, table[b], 8);
  ++*i;
  return at + lengths[b];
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
  if (encoder.encoding == DumpEncoding::kUtf8) return CheckUtf8(bytes, count, out);
  char* at = out;
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(at, encoder.listing[bytes[i]], 8);
    at += encoder.listing_length[bytes[i]];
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

namespace {

// Bytes in pieces through one of the encoder's tables, `widest` output bytes a byte at most;
// runs of plain ASCII eight at a time.
template <uint64_t (*LookMask)(uint64_t)>
void PutThroughTable(const TextEncoder& encoder, const char (*table)[8], const uint8_t* lengths,
                     size_t widest, const uint8_t* bytes, size_t count, OutputBuffer& out) {
  while (count > 0) {
    const size_t piece = PieceLength(bytes, count);
    // Room for the widest rows, and for the last row's eight-byte copy.
    char* const begin = ReserveOutput(out, widest * piece + 8);
    char* at = begin;
    size_t i = 0;
    while (i < piece) {
      if (i + 8 <= piece) {
        const size_t plain = CopyPlain<LookMask>(bytes + i, at);
        at += plain;
        i += plain;
        if (plain == 8) continue;
      }
      at = PutLooked(encoder, table, lengths, bytes, &i, piece, at);
    }
    CommitOutput(out, static_cast<size_t>(at - begin));
    bytes += piece;
    count -= piece;
  }
}

}  // namespace

void PutListingText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, OutputBuffer& out) {
  if (encoder.encoding == DumpEncoding::kRaw) {
    PutBytes(out, reinterpret_cast<const char*>(bytes), count);
    return;
  }
  // Three bytes a byte at most.
  PutThroughTable<LookBits>(encoder, encoder.listing, encoder.listing_length, 3, bytes, count, out);
}

void PutJsonString(const TextEncoder& encoder, const uint8_t* bytes, size_t count, OutputBuffer& out) {
  PutChar(out, '"');
  // At most six bytes a byte (\u00XX).
  PutThroughTable<LookBitsInJson>(encoder, encoder.json, encoder.json_length, 6, bytes, count, out);
  PutChar(out, '"');
}
