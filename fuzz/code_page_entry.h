// Fuzz entry: the code-page tables. The first byte picks a name among those iconv knows (and a
// few it refuses); the rest is field text. A name is refused by the export exactly when its
// table cannot be built. The text converted by the page's table: the listing and the JSON
// string are safe on a terminal (well-formed UTF-8, no C0, C1 or bidirectional control, each
// given its stand-in), the JSON string parses, the exchange text is well-formed UTF-8 that
// keeps every byte below 80h, and it converts back to the very bytes where the page gives each
// byte a character of its own. The `auto` guess over the text cut into fields names one of its
// five pages, the same whatever order the fields come in, and cp437 for text without a byte
// from 80h up. Each page's tables are built once a process, and checked then: the screen's
// table shows no control.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "charset/code_page_guess.h"
#include "charset/screen_code_page.h"
#include "charset/single_byte.h"
#include "charset/utf8.h"
#include "dump/output_buffer.h"
#include "dump/text_encoding.h"
#include "text_checks.h"

namespace fuzz {

inline constexpr const char* kCodePageNames[] = {
    "cp437",      "cp850",       "cp852",      "cp860",   "cp1252",   "windows-1252", "latin1",
    "ISO-8859-2", "ISO-8859-5",  "ISO-8859-7", "ISO-8859-8", "ISO-8859-15", "KOI8-R", "CP1251",
    "CP1255",     "CP1256",      "CP866",      "MACINTOSH", "utf-8",    "UTF-16",       "EBCDIC-US",
    "no-such-page",
};
constexpr size_t kCodePageNameCount = sizeof kCodePageNames / sizeof kCodePageNames[0];

// A code point a terminal would obey rather than show.
inline bool IsSteeringCodePoint(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x61C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

struct CodePageTables {
  std::string problem;  // what was wrong with the tables, found when they were built
  bool accepted = false;
  TextEncoder encoder;
  bool single_byte = false;
  SingleByteTable table{};
  bool one_to_one = false;  // every byte from 80h up its own character, none of them ASCII
  std::map<char32_t, uint8_t> byte_of;  // for a one-to-one page: the byte of each character
};

inline std::string CheckScreenTable(const char* name) {
  std::string problem;
  if (const char* refused = ChooseScreenCodePage(name); refused == nullptr) {
    const ScreenCodePage& page = ScreenCodePageInUse();
    for (size_t i = 0; i < 128 && problem.empty(); ++i) {
      if (page.high[i] != 0 && IsSteeringCodePoint(page.high[i])) {
        problem = std::string(name) + ": the screen shows byte " + std::to_string(0x80 + i) + " as a control";
      }
    }
  }
  ResetScreenCodePage();
  return problem;
}

inline CodePageTables MakeCodePageTables(const char* name) {
  CodePageTables t;
  EncodingChoice choice;
  std::string refused;
  t.accepted = ParseEncodingName(name, &choice, &refused);
  const CodePageError error = BuildSingleByteTable(name, &t.table);
  t.single_byte = error == CodePageError::kNone;
  DumpEncoding built_in;
  if (t.accepted != (t.single_byte || IsUtf8Name(name) || ParseEncodingName(name, &built_in))) {
    t.problem = std::string(name) + ": accepted " + std::to_string(t.accepted) + ", but its table " +
                (t.single_byte ? "is built" : "cannot be");
  }
  if (t.accepted && OpenTextEncoder(choice, &t.encoder) != 0) t.problem = std::string(name) + ": accepted, no encoder";
  if (t.single_byte) {
    std::map<char32_t, int> seen;
    t.one_to_one = true;
    for (char32_t cp : t.table.high) t.one_to_one = t.one_to_one && cp >= 0x80 && ++seen[cp] == 1;
    for (size_t i = 0; i < 128 && t.one_to_one; ++i) t.byte_of[t.table.high[i]] = static_cast<uint8_t>(0x80 + i);
  }
  if (t.problem.empty()) t.problem = CheckScreenTable(name);
  return t;
}

inline const CodePageTables& CodePageTablesOf(size_t k) {
  static std::unique_ptr<CodePageTables> made[kCodePageNameCount];
  if (!made[k]) made[k] = std::make_unique<CodePageTables>(MakeCodePageTables(kCodePageNames[k]));
  return *made[k];
}

// The exchange text read back through the page: each character to the byte it came from.
inline bool ConvertsBack(const std::map<char32_t, uint8_t>& byte_of, std::string_view text, std::string_view bytes) {
  std::string back;
  const auto* at = reinterpret_cast<const uint8_t*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    const Utf8Char c = DecodeUtf8(at, left);
    if (!c.well_formed) return false;
    if (c.code_point < 0x80) {
      back.push_back(static_cast<char>(c.code_point));
    } else {
      const auto found = byte_of.find(c.code_point);
      if (found == byte_of.end()) return false;
      back.push_back(static_cast<char>(found->second));
    }
    at += c.length;
    left -= c.length;
  }
  return back == bytes;
}

inline std::string GuessOf(const std::vector<std::string_view>& fields) {
  CodePageSample sample;
  for (std::string_view f : fields) AddToSample(sample, reinterpret_cast<const uint8_t*>(f.data()), f.size());
  return GuessCodePage(sample);
}

inline std::string FuzzCodePage(const uint8_t* data, size_t size) {
  if (size == 0) return "";
  const char* name = kCodePageNames[data[0] % kCodePageNameCount];
  const CodePageTables& t = CodePageTablesOf(data[0] % kCodePageNameCount);
  if (!t.problem.empty()) return t.problem;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto* bytes = data + 1;
  if (t.accepted) {
    static OutputBuffer out;
    std::string written;
    OpenOutputToText(&out, &written, kMinOutputBufferSize);
    PutListingText(t.encoder, bytes, text.size(), out);
    FlushOutput(out);
    if (std::string problem = CheckTerminalSafe(written); !problem.empty()) return std::string(name) + " listing: " + problem;
    written.clear();
    OpenOutputToText(&out, &written, kMinOutputBufferSize);
    PutJsonString(t.encoder, bytes, text.size(), out);
    FlushOutput(out);
    if (std::string problem = CheckJsonLine(written); !problem.empty()) return std::string(name) + " JSON: " + problem;
    if (std::string problem = CheckTerminalSafe(written); !problem.empty()) return std::string(name) + " JSON: " + problem;
    std::string exchange;
    AppendFieldText(t.encoder, bytes, text.size(), &exchange);
    for (size_t i = 0; i < exchange.size();) {
      const size_t n = Utf8SequenceAt(exchange, i);
      if (n == 0) return std::string(name) + " exchange text: ill-formed UTF-8 at byte " + std::to_string(i);
      i += n;
    }
    size_t low = 0;
    for (char c : text) low += static_cast<uint8_t>(c) < 0x80;
    size_t low_out = 0;
    for (char c : exchange) low_out += static_cast<uint8_t>(c) < 0x80;
    if (low_out != low) return std::string(name) + " exchange text: the bytes below 80h changed";
    if (t.single_byte && t.one_to_one && !ConvertsBack(t.byte_of, exchange, text)) {
      return std::string(name) + " exchange text: does not convert back to its bytes";
    }
  }
  // The guess: fields cut at the bytes 1Eh; in the other order the same answer.
  std::vector<std::string_view> fields;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\x1e', start), text.size());
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const std::string guess = GuessOf(fields);
  const std::vector<std::string_view> reversed(fields.rbegin(), fields.rend());
  if (GuessOf(reversed) != guess) return "auto: \"" + guess + "\", fields the other way \"" + GuessOf(reversed) + "\"";
  bool high = false;
  for (char c : text) high = high || static_cast<uint8_t>(c) >= 0x80;
  if (!high && guess != "cp437") return "auto: \"" + guess + "\" for text without a byte from 80h up";
  static const char* const kGuesses[] = {"utf-8", "cp437", "cp850", "windows-1252", "cp852"};
  bool known = false;
  for (const char* g : kGuesses) known = known || guess == g;
  if (!known) return "auto: an unknown answer \"" + guess + "\"";
  return "";
}

}  // namespace fuzz

namespace fuzz {

// Seeds: each name with a Portuguese text in its own bytes, every byte, and the guess's pages.
inline std::vector<std::pair<std::string, std::string>> CodePageSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  std::string every;
  for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
  const std::string texts[] = {
      "Informa\x87\x84o\x1e" "S\x84o Paulo\x1e" "empr\x82stimo",     // cp850 / cp437
      "Informa\xe7\xe3o\x1e" "S\xe3o Paulo\x1e" "empr\xe9stimo",     // Latin-1 / Windows-1252
      "Informa\xc3\xa7\xc3\xa3o\x1e" "S\xc3\xa3o Paulo",             // UTF-8
      "\xe2\x80\xae" "abc\xc2\x9b" "1m\x1b]0;title\x07",            // controls
  };
  for (size_t k = 0; k < kCodePageNameCount; ++k) {
    const std::string name = kCodePageNames[k];
    seeds.emplace_back(name + "-every-byte", std::string(1, static_cast<char>(k)) + every);
    for (size_t t = 0; t < std::size(texts); ++t) {
      seeds.emplace_back(name + "-text-" + std::to_string(t), std::string(1, static_cast<char>(k)) + texts[t]);
    }
  }
  return seeds;
}

}  // namespace fuzz
