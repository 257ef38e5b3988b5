// The field bytes as the dump writes them: decoded from the chosen code page into UTF-8 (the
// C library's iconv does the code pages; UTF-8 input is checked here, each ill-formed piece
// becoming U+FFFD), or passed on as raw bytes. Two shapes of output: listing text, in which
// the control bytes 00h-1Fh and 7Fh become the glyphs the browser's screen shows for them, so
// that no field can break a line or reach a terminal as a control sequence; and JSON string
// contents, escaped so that every line is valid JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
// wrote.
constexpr size_t kListingWidest = 3;
constexpr size_t kJsonWidest = 6;
constexpr size_t kEncodeSlack = 16;
char* EncodeListingText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out);
char* EncodeJsonText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out);
// AppendFieldText's text the same way: at most kListingWidest bytes a byte.
char* EncodeDataText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out);
// Whether the bytes hold 1Dh, 1Eh or 1Fh, the separators of ISO 2709; reads up to 16 bytes past
// `count`, as the conversions do.
bool HoldsIsoSeparator(const uint8_t* bytes, size_t count);
// EncodeDataText, and in `separators` whether the bytes hold any of those, found in the same
// pass where it can be.
char* EncodeDataText(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out, bool* separators);

// The UTF-8 form of `count` bytes that are all 80h or above, in the encoder's code page, into
// `out`, which has room for 3 × count + 8 bytes. Returns the bytes written. Bytes the code page
// does not define, and ill-formed UTF-8, become U+FFFD: nothing is dropped.
size_t ConvertHighBytes(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out);
