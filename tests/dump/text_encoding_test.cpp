// The field bytes as listing text and as JSON strings: each code page's letters through iconv,
// UTF-8 checked with every ill-formed piece replaced, control bytes as glyphs or escapes, raw
// bytes, and long texts cut into pieces without breaking a character.
#include "dump/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "dump_test_util.h"

namespace {

std::string Listing(const TextEncoder& encoder, const std::string& bytes) {
  std::string text;
  OutputBuffer out;
  OpenOutputToText(&out, &text);
  PutListingText(encoder, bytes, out);
  FlushOutput(out);
  return text;
}

std::string Json(const TextEncoder& encoder, const std::string& bytes) {
  std::string text;
  OutputBuffer out;
  OpenOutputToText(&out, &text);
  PutJsonString(encoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  FlushOutput(out);
  return text;
}

std::string Listing(DumpEncoding encoding, const std::string& bytes) {
  TextEncoder encoder;
  EXPECT_EQ(OpenTextEncoder(encoding, &encoder), 0);
  return Listing(encoder, bytes);
}

std::string Json(DumpEncoding encoding, const std::string& bytes) {
  TextEncoder encoder;
  EXPECT_EQ(OpenTextEncoder(encoding, &encoder), 0);
  return Json(encoder, bytes);
}

TEST(TextEncoding, CodePageLetters) {
  struct Case {
    DumpEncoding encoding;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {DumpEncoding::kCp437, "Andr\x82", "André"},
      {DumpEncoding::kCp437, "\x87\xA0\xC9\xFF", "çá╔\u00A0"},
      {DumpEncoding::kCp850, "\xC6\xE3\xD0", "ãÒð"},
      {DumpEncoding::kCp860, "\x84\x94\x8E", "ãõÃ"},
      {DumpEncoding::kCp1252, "\x80\xE9\x9C", "€éœ"},
      // Bytes that CP1252 leaves undefined are replaced, not dropped.
      {DumpEncoding::kCp1252, "a\x81\x8D\x8F\x90\x9D" "b", "a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD" "b"},
      {DumpEncoding::kLatin1, "\xE9\xA0\xFF", "é\u00A0ÿ"},
      {DumpEncoding::kUtf8, "ç \xE1\x88\xB0 \xF0\x9F\x98\x80", "ç ሰ 😀"},
      {DumpEncoding::kRaw, "Andr\x82", "Andr\x82"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Listing(c.encoding, c.bytes), c.utf8) << c.utf8;
    EXPECT_EQ(Json(c.encoding, c.bytes), c.encoding == DumpEncoding::kRaw ? "\"Andr\\u0082\"" : "\"" + c.utf8 + "\"")
        << c.utf8;
  }
}

TEST(TextEncoding, IllFormedUtf8BecomesReplacementCharacters) {
  const std::string r = "\uFFFD";
  struct Case {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"\x80", r},                          // a continuation byte alone
      {"a\xC3", "a" + r},                   // cut at the end
      {"\xE2\x82" "A", r + "A"},            // cut before ASCII: one replacement for the piece
      {"\xC0\xAF", r + r},                  // overlong form
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF5\xFF\xFE", r + r + r},          // bytes that never begin a sequence
      {"\xE2\x82\xAC\xE2\x82", "€" + r},    // a whole character, then a broken one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Listing(DumpEncoding::kUtf8, c.bytes), c.utf8);
    EXPECT_EQ(Json(DumpEncoding::kUtf8, c.bytes), "\"" + c.utf8 + "\"");
  }
}

// Python's decoder follows the same rule for ill-formed UTF-8; random bytes must come out as
// it decodes them.
TEST(TextEncoding, Utf8AgreesWithPythonOnRandomBytes) {
  std::string bytes;
  uint32_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1103515245u + 12345u;
    const auto b = static_cast<uint8_t>(state >> 16);
    // Mostly high bytes, some printable ASCII, and line ends as separators, so that the
    // lines can be compared.
    const auto ascii = static_cast<char>(0x20 + b % 95);
    bytes += i % 40 == 39 ? '\n' : i % 3 == 0 ? ascii : static_cast<char>(b | 0x80);
  }
  TempDir dir;
  const std::string raw = dir.Write("raw", bytes);
  std::string ours;
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = bytes.find('\n', start);
    ours += Listing(DumpEncoding::kUtf8, bytes.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  const std::string mine = dir.Write("ours", ours);
  const ShellResult python = RunShell(
      "python3 -c 'import sys; a=open(sys.argv[1],\"rb\").read().split(b\"\\n\"); "
      "b=open(sys.argv[2],\"rb\").read().decode(\"utf-8\").split(\"\\n\"); "
      "import re; s=re.compile(\"[\\u0080-\\u009f\\u061c\\u200e\\u200f\\u202a-\\u202e\\u2066-\\u2069]\"); "
      "bad=[i for i,(x,y) in enumerate(zip(a,b)) if s.sub(\"\\ufffd\",x.decode(\"utf-8\",\"replace\"))!=y]; "
      "print(len(a)==len(b), bad[:5])' " + raw + " " + mine);
  EXPECT_EQ(python.out, "True []\n");
}

TEST(TextEncoding, ControlBytesAreGlyphsInListingsAndEscapesInJson) {
  const std::string bytes = std::string("\x00\x01\x07\x08\x09\x0A\x0C\x0D\x1B\x1F\x7F", 11);
  EXPECT_EQ(Listing(DumpEncoding::kCp437, bytes), " ☺•◘○◙♀♪←▼⌂");
  EXPECT_EQ(Listing(DumpEncoding::kUtf8, bytes), " ☺•◘○◙♀♪←▼⌂");
  EXPECT_EQ(Listing(DumpEncoding::kRaw, bytes), bytes);
  EXPECT_EQ(Json(DumpEncoding::kCp437, bytes), "\"\\u0000\\u0001\\u0007\\b\\t\\n\\f\\r\\u001b\\u001f\\u007f\"");
  EXPECT_EQ(Json(DumpEncoding::kCp437, "say \"a\\b\""), "\"say \\\"a\\\\b\\\"\"");
  // Raw JSON is plain ASCII: every byte from 80h up by its number.
  EXPECT_EQ(Json(DumpEncoding::kRaw, "\x80\xE9\xFF\""), "\"\\u0080\\u00e9\\u00ff\\\"\"");
}

// The eight-byte steps must see a byte that needs a look wherever it stands in the word.
TEST(TextEncoding, EveryPlaceInAWord) {
  for (const char special : {'\x82', '\x0A', '"', '\\', '\x7F', '\x1F'}) {
    for (int at = 0; at < 20; ++at) {
      std::string bytes(20, 'x');
      bytes[static_cast<size_t>(at)] = special;
      std::string listing = std::string(static_cast<size_t>(at), 'x');
      std::string json = listing;
      switch (special) {
        case '\x82': listing += "é", json += "é"; break;
        case '\x0A': listing += "◙", json += "\\n"; break;
        case '"': listing += "\"", json += "\\\""; break;
        case '\\': listing += "\\", json += "\\\\"; break;
        case '\x7F': listing += "⌂", json += "\\u007f"; break;
        default: listing += "▼", json += "\\u001f"; break;
      }
      listing += std::string(static_cast<size_t>(19 - at), 'x');
      json += std::string(static_cast<size_t>(19 - at), 'x');
      EXPECT_EQ(Listing(DumpEncoding::kCp437, bytes), listing) << at;
      EXPECT_EQ(Json(DumpEncoding::kCp437, bytes), "\"" + json + "\"") << at;
    }
  }
}

// UTF-8: a piece of plain ASCII up to a block long is copied without the check; one byte
// more, or one that needs a look at any place up to a block's end and past it, is not lost.
TEST(TextEncoding, Utf8PlainPiecesAndTheirBlockEnd) {
  for (const std::string& special : {std::string(), std::string("\x0A"), std::string("\""),
                                    std::string("\xC3\xA9"), std::string("\x82"), std::string("\x7F")}) {
    const std::string listing_alone = Listing(DumpEncoding::kUtf8, special);
    const std::string json_alone = Json(DumpEncoding::kUtf8, special);
    ASSERT_GE(json_alone.size(), 2u);
    for (size_t length = 0; length <= 40; ++length) {
      const std::string plain(length, 'x');
      EXPECT_EQ(Listing(DumpEncoding::kUtf8, plain + special), plain + listing_alone) << length;
      EXPECT_EQ(Json(DumpEncoding::kUtf8, plain + special), "\"" + plain + json_alone.substr(1)) << length;
    }
  }
  EXPECT_EQ(Listing(DumpEncoding::kUtf8, "\x82"), "\xEF\xBF\xBD");
  EXPECT_EQ(Json(DumpEncoding::kUtf8, "a\"\n"), "\"a\\\"\\n\"");
}

// The UTF-8 listing takes ASCII and the bytes that begin no sequence itself and hands the rest
// to the check from the first byte that may begin one: wherever that byte falls, in the first
// block or a later one, after plain bytes or after bytes it replaced, nothing changes.
TEST(TextEncoding, Utf8ListingHandsOnAtAnyPlace) {
  const std::string kFffd = "\xEF\xBF\xBD";
  for (const std::string& rest : {std::string("\xC3\xA9z"), std::string("\xC3"), std::string("\xE1\x88"),
                                  std::string("\xF0\x9F\x98\x80\x82\x0A"), std::string("\xC2\x85"),
                                  std::string("\xF4\x90\x80\x80")}) {
    const std::string rest_alone = Listing(DumpEncoding::kUtf8, rest);
    for (const char before : {'x', '\x82', '\xFF', '\x01'}) {
      const std::string before_alone = Listing(DumpEncoding::kUtf8, std::string(1, before));
      for (size_t length = 0; length <= 70; ++length) {
        std::string expected;
        for (size_t i = 0; i < length; ++i) expected += before_alone;
        EXPECT_EQ(Listing(DumpEncoding::kUtf8, std::string(length, before) + rest), expected + rest_alone)
            << length << " of " << static_cast<int>(static_cast<uint8_t>(before));
      }
    }
  }
  EXPECT_EQ(Listing(DumpEncoding::kUtf8, "\xC3"), kFffd);
  EXPECT_EQ(Listing(DumpEncoding::kUtf8, "\xC2\x85"), kFffd);  // U+0085 steers a terminal
  EXPECT_EQ(Listing(DumpEncoding::kUtf8, "\xF4\x90\x80\x80"), kFffd + kFffd + kFffd + kFffd);
}

// Blocks with any number of bytes that need a look, at any place and any length of text: the
// text converted whole is the text converted a byte at a time, for the single-byte code pages
// in every shape (the exchange text against AppendFieldText, which converts runs its own way).
TEST(TextEncoding, WholeTextsAreTheirBytesOneByOne) {
  const std::string specials = std::string("\x82\xB0\xE9\xFF\x9E\x00\x0A\x1F\x7F\"\\", 11);
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (const DumpEncoding encoding : {DumpEncoding::kCp437, DumpEncoding::kCp1252, DumpEncoding::kLatin1}) {
    TextEncoder encoder;
    ASSERT_EQ(OpenTextEncoder(encoding, &encoder), 0);
    for (int round = 0; round < 600; ++round) {
      const size_t length = next() % 70;
      const unsigned density = next() % 17;  // of 16 bytes, how many are special on average
      std::string bytes;
      for (size_t i = 0; i < length; ++i) {
        bytes += next() % 16 < density ? specials[next() % specials.size()] : static_cast<char>('a' + next() % 26);
      }
      std::string listing, json;
      for (const char c : bytes) {
        const uint8_t one[1 + kEncodeSlack] = {static_cast<uint8_t>(c)};
        char text[8 + kEncodeSlack];
        listing.append(text, EncodeListingText(encoder, one, 1, text));
        json.append(text, EncodeJsonText(encoder, one, 1, text));
      }
      EXPECT_EQ(Listing(encoder, bytes), listing) << round;
      EXPECT_EQ(Json(encoder, bytes), "\"" + json + "\"") << round;
      std::string padded = bytes + std::string(kEncodeSlack, '\0');
      std::string data(kListingWidest * length + kEncodeSlack, '\0');
      const auto* in = reinterpret_cast<const uint8_t*>(padded.data());
      data.resize(static_cast<size_t>(EncodeDataText(encoder, in, length, data.data()) - data.data()));
      std::string appended;
      AppendFieldText(encoder, in, length, &appended);
      EXPECT_EQ(data, appended) << round;
    }
  }
}

// A field of 32767 bytes is cut into pieces; no character may be broken where they meet.
TEST(TextEncoding, LongTextsKeepTheirCharacters) {
  std::string bytes;
  while (bytes.size() < 32767) bytes += "a\xE1\x88\xB0\xF0\x9F\x98\x80";  // 1, 3 and 4 bytes
  bytes.resize(32767 - 32767 % 8);
  EXPECT_EQ(Listing(DumpEncoding::kUtf8, bytes), bytes);
  EXPECT_EQ(Json(DumpEncoding::kUtf8, bytes), "\"" + bytes + "\"");
  const std::string accents(32767, '\x82');
  std::string expected;
  for (size_t i = 0; i < accents.size(); ++i) expected += "é";
  EXPECT_EQ(Listing(DumpEncoding::kCp437, accents), expected);
  std::string escaped = "\"";
  for (int i = 0; i < 32767; ++i) escaped += "\\u0001";
  EXPECT_EQ(Json(DumpEncoding::kRaw, std::string(32767, '\x01')), escaped + "\"");
}

// Past 32 KiB a text is encoded in pieces; a character that the cut at 32,768 bytes would split
// goes whole into the next piece, whichever of its bytes the cut falls after.
TEST(TextEncoding, ACharacterAcrossThePieceCutStaysWhole) {
  for (const std::string character : {"\xC3\xA9", "\xE1\x88\xB0", "\xF0\x9F\x98\x80"}) {
    for (size_t start = 32768 + 1 - character.size(); start <= 32768; ++start) {
      const std::string bytes = std::string(start, 'a') + character + std::string(100, 'b');
      EXPECT_EQ(Listing(DumpEncoding::kUtf8, bytes), bytes) << character.size() << " bytes from " << start;
      EXPECT_EQ(Json(DumpEncoding::kUtf8, bytes), "\"" + bytes + "\"") << character.size() << " bytes from " << start;
    }
  }
}

TEST(TextEncoding, Names) {
  DumpEncoding encoding{};
  struct Case {
    const char* name;
    bool known;
    DumpEncoding encoding;
  } cases[] = {
      {"cp437", true, DumpEncoding::kCp437},  {"CP850", true, DumpEncoding::kCp850},
      {"cp860", true, DumpEncoding::kCp860},  {"cp1252", true, DumpEncoding::kCp1252},
      {"latin1", true, DumpEncoding::kLatin1}, {"UTF8", true, DumpEncoding::kUtf8},
      {"raw", true, DumpEncoding::kRaw},      {"utf-8", false, {}},
      {"cp43", false, {}},                    {"", false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseEncodingName(c.name, &encoding), c.known) << c.name;
    if (c.known) {
      EXPECT_EQ(encoding, c.encoding) << c.name;
    }
  }
}

}  // namespace
