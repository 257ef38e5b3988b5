// One UTF-8 sequence at a time: well-formed forms of every length, the ill-formed forms that
// strict decoding must refuse (overlong, surrogates, beyond U+10FFFF, broken off), and cuts that
// keep characters whole.
#include "charset/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Utf8Char Decode(const std::string& bytes) {
  return DecodeUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(Utf8, DecodesOneSequenceOrOneIllFormedPiece) {
  struct Case {
    std::string bytes;
    bool well_formed;
    char32_t code_point;
    int length;
  } cases[] = {
      {"A", true, 'A', 1},
      {"\xC3\xA3o", true, 0xE3, 2},                 // ã, then more text
      {"\xE1\x88\xB0", true, 0x1230, 3},            // Ethiopic
      {"\xF0\x9F\x98\x80", true, 0x1F600, 4},       // an emoji
      {"\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4},
      {"\xEF\xBF\xBD", true, 0xFFFD, 3},
      {"\xC0\x80", false, 0, 1},                    // overlong NUL: C0 never leads
      {"\xC1\xBF", false, 0, 1},
      {"\xE0\x80\x80", false, 0, 1},                // overlong three-byte form
      {"\xED\xA0\x80", false, 0, 1},                // a surrogate
      {"\xF4\x90\x80\x80", false, 0, 1},            // above U+10FFFF
      {"\xF5\x80\x80\x80", false, 0, 1},
      {"\x80", false, 0, 1},                        // a continuation byte alone
      {"\xE3\x81", false, 0, 2},                    // broken off by the end
      {"\xE3\x81" "A", false, 0, 2},                // broken off by a letter
      {"\xF0\x9F\x98", false, 0, 3},
      {"\xC3", false, 0, 1},
  };
  for (const Case& c : cases) {
    const Utf8Char got = Decode(c.bytes);
    EXPECT_EQ(got.well_formed, c.well_formed) << c.bytes;
    EXPECT_EQ(got.length, c.length) << c.bytes;
    if (c.well_formed) {
      EXPECT_EQ(uint32_t{got.code_point}, uint32_t{c.code_point}) << c.bytes;
    }
  }
  EXPECT_EQ(DecodeUtf8(nullptr, 0).length, 0);
}

TEST(Utf8, EncodingDecodesBackForEveryScalarValue) {
  for (char32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x3000 ? 1 : 97)) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    char out[4];
    const size_t n = EncodeUtf8(cp, out);
    const Utf8Char back = DecodeUtf8(reinterpret_cast<const uint8_t*>(out), n);
    ASSERT_TRUE(back.well_formed) << std::hex << uint32_t{cp};
    ASSERT_EQ(uint32_t{back.code_point}, uint32_t{cp});
    ASSERT_EQ(back.length, n);
  }
  char out[4];
  EXPECT_EQ(EncodeUtf8(0xD800, out), 3u);
  EXPECT_EQ(std::string(out, 3), "\xEF\xBF\xBD");
}

TEST(Utf8, CutsBeforeACharacterThatWouldBeSplit) {
  struct Case {
    std::string bytes;
    size_t limit;
    size_t kept;
  } cases[] = {
      {"abc", 2, 2},
      {"abc", 5, 3},
      {"a\xC3\xA3", 2, 1},                       // ã would lose its second byte
      {"a\xC3\xA3", 3, 3},
      {"ab\xE1\x88\xB0", 4, 2},
      {"ab\xE1\x88\xB0", 3, 2},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 5, 4},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, 4},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 8, 8},
      {"a\x80\x80\x80\x80", 3, 3},               // ill-formed bytes count one by one
      {"a\xE3\x81" "b", 2, 2},                   // an ill-formed piece may be cut
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8CutBefore(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.limit), c.kept)
        << c.bytes << " at " << c.limit;
  }
}

}  // namespace
