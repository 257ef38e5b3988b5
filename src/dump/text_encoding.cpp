// Bytes below 80h are ASCII in every code page offered. Most field text is plain ASCII, so it
// is taken eight bytes at a time while no byte of the eight needs a look (a control byte, DEL,
// a byte from 80h up, and for JSON a quote or a backslash); everything else goes byte by byte.
// Input is cut into pieces that fit the output buffer, never inside a UTF-8 sequence.
#include "dump/text_encoding.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <cstring>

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

char* PutCodePoint(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // The glyphs of the control bytes all lie below U+10000.
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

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
    const uint8_t lead = in[i];
    int need = 0;
    uint8_t low = 0x80, high = 0xBF;  // the range of the first continuation byte
    if (lead < 0x80) {
      *out++ = static_cast<char>(lead);
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead == 0xE0) {
      need = 2, low = 0xA0;  // no overlong forms
    } else if (lead == 0xED) {
      need = 2, high = 0x9F;  // no surrogates
    } else if (lead >= 0xE1 && lead <= 0xEF) {
      need = 2;
    } else if (lead == 0xF0) {
      need = 3, low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      need = 3;
    } else if (lead == 0xF4) {
      need = 3, high = 0x8F;  // nothing above U+10FFFF
    } else {
      out = PutReplacement(out);
      ++i;
      continue;
    }
    size_t j = i + 1;
    int got = 0;
    while (got < need && j < count) {
      const uint8_t c = in[j];
      const bool fits = got == 0 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
      if (!fits) break;
      ++j;
      ++got;
    }
    if (got == need) {
      std::memcpy(out, in + i, j - i);
      out += j - i;
    } else {
      out = PutReplacement(out);
    }
    i = j;
  }
  return static_cast<size_t>(out - begin);
}

// Asks iconv what each byte from 80h up becomes; a byte the code page leaves undefined (as
// CP1252 does 81h) becomes U+FFFD.
int FillHighBytes(const char* iconv_name, TextEncoder* encoder) {
  iconv_t descriptor = iconv_open("UTF-8", iconv_name);
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return errno;
  for (int i = 0; i < 128; ++i) {
    char byte = static_cast<char>(0x80 + i);
    char* in = &byte;
    size_t in_left = 1;
    char* out = encoder->high_utf8[i];
    size_t out_left = sizeof encoder->high_utf8[i];
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    if (iconv(descriptor, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1) || in_left != 0 ||
        out_left == sizeof encoder->high_utf8[i]) {
      std::memcpy(encoder->high_utf8[i], kReplacement, 3);
      encoder->high_length[i] = 3;
    } else {
      encoder->high_length[i] = static_cast<uint8_t>(sizeof encoder->high_utf8[i] - out_left);
    }
  }
  iconv_close(descriptor);
  return 0;
}

inline char* PutHighByte(const TextEncoder& encoder, uint8_t b, char* out) {
  const int i = b - 0x80;
  std::memcpy(out, encoder.high_utf8[i], 4);  // the table has four bytes a row; only length count
  return out + encoder.high_length[i];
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

char* PutJsonEscape(char* out, uint8_t b) {
  *out++ = '\\';
  switch (b) {
    case '"': *out++ = '"'; break;
    case '\\': *out++ = '\\'; break;
    case '\b': *out++ = 'b'; break;
    case '\f': *out++ = 'f'; break;
    case '\n': *out++ = 'n'; break;
    case '\r': *out++ = 'r'; break;
    case '\t': *out++ = 't'; break;
    default:
      *out++ = 'u';
      *out++ = '0';
      *out++ = '0';
      *out++ = kHexDigits[b >> 4];
      *out++ = kHexDigits[b & 15];
  }
  return out;
}

// The bytes from 80h up, from `i` on: one for a code page, a whole run for UTF-8.
char* PutHigh(const TextEncoder& encoder, const uint8_t* bytes, size_t* i, size_t piece, char* at) {
  if (encoder.encoding == DumpEncoding::kUtf8) {
    const size_t end = HighRunEnd(bytes, *i, piece);
    at += CheckUtf8(bytes + *i, end - *i, at);
    *i = end;
    return at;
  }
  return PutHighByte(encoder, bytes[(*i)++], at);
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

int OpenTextEncoder(DumpEncoding encoding, TextEncoder* encoder) {
  *encoder = TextEncoder{};
  encoder->encoding = encoding;
  const char* name = IconvName(encoding);
  return name == nullptr ? 0 : FillHighBytes(name, encoder);
}

size_t ConvertHighBytes(TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out) {
  if (encoder.encoding == DumpEncoding::kUtf8) return CheckUtf8(bytes, count, out);
  if (encoder.encoding == DumpEncoding::kRaw) {
    std::memcpy(out, bytes, count);
    return count;
  }
  char* at = out;
  for (size_t i = 0; i < count; ++i) at = PutHighByte(encoder, bytes[i], at);
  return static_cast<size_t>(at - out);
}

void PutListingText(TextEncoder& encoder, const uint8_t* bytes, size_t count, OutputBuffer& out) {
  if (encoder.encoding == DumpEncoding::kRaw) {
    PutBytes(out, reinterpret_cast<const char*>(bytes), count);
    return;
  }
  while (count > 0) {
    const size_t piece = PieceLength(bytes, count);
    // Three bytes a byte at most, one more for the table's four-byte copies.
    char* const begin = ReserveOutput(out, 3 * piece + 1);
    char* at = begin;
    size_t i = 0;
    while (i < piece) {
      if (i + 8 <= piece) {
        const size_t plain = CopyPlain<LookBits>(bytes + i, at);
        at += plain;
        i += plain;
        if (plain == 8) continue;
      }
      const uint8_t b = bytes[i];
      if (b >= 0x20 && b < 0x7F) {
        *at++ = static_cast<char>(b);
        ++i;
      } else if (b < 0x80) {
        at = PutCodePoint(at, kCp437Glyph[b]);
        ++i;
      } else {
        at = PutHigh(encoder, bytes, &i, piece, at);
      }
    }
    CommitOutput(out, static_cast<size_t>(at - begin));
    bytes += piece;
    count -= piece;
  }
}

void PutJsonString(TextEncoder& encoder, const uint8_t* bytes, size_t count, OutputBuffer& out) {
  PutChar(out, '"');
  const bool raw = encoder.encoding == DumpEncoding::kRaw;
  while (count > 0) {
    const size_t piece = PieceLength(bytes, count);
    // At most six bytes a byte: \u00XX.
    char* const begin = ReserveOutput(out, 6 * piece + 1);
    char* at = begin;
    size_t i = 0;
    while (i < piece) {
      if (i + 8 <= piece) {
        const size_t plain = CopyPlain<LookBitsInJson>(bytes + i, at);
        at += plain;
        i += plain;
        if (plain == 8) continue;
      }
      const uint8_t b = bytes[i];
      if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
        *at++ = static_cast<char>(b);
        ++i;
      } else if (b < 0x80 || raw) {
        // DEL too: valid in JSON as it is, but no terminal should get it.
        at = PutJsonEscape(at, b);
        ++i;
      } else {
        at = PutHigh(encoder, bytes, &i, piece, at);
      }
    }
    CommitOutput(out, static_cast<size_t>(at - begin));
    bytes += piece;
    count -= piece;
  }
  PutChar(out, '"');
}
