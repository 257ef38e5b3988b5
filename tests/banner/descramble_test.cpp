// Descramble against an independent scrambler (its inverse, written from the definition of the
// stored form), and every stored text of the program against its length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "banner/descramble.h"
#include "banner/stored_texts.h"

namespace {

// The stored form of a plain text p of length n: first p[n] + 2k, then p[i] + 2k for i from 1
// to n - 1, all modulo 256.
ShortText Scramble(const ShortText& plain, uint8_t key) {
  ShortText stored;
  const int n = plain.length;
  if (n == 0) return stored;
  const auto raise = [key](uint8_t byte) { return static_cast<uint8_t>(byte + 2 * key); };
  AppendChar(stored, raise(plain[n]));
  for (int i = 1; i < n; ++i) AppendChar(stored, raise(plain[i]));
  return stored;
}

ShortText Bytes(std::vector<uint8_t> bytes) { return MakeText(bytes.data(), bytes.size()); }

// Texts of 1, 2 and 40 bytes that reach across the whole byte range.
std::vector<ShortText> SampleTexts() {
  std::vector<uint8_t> forty;
  for (int i = 0; i < 40; ++i) forty.push_back(static_cast<uint8_t>(i * 37 + 5));
  return {Bytes({'A'}), Bytes({0x00}), Bytes({'o', 'k'}), Bytes({0xFF, 0x01}), Bytes(forty)};
}

constexpr uint8_t kKeys[] = {0x00, 0x01, 0x2E, 0x7F, 0x80, 0xA6, 0xFF};

TEST(Descramble, UndoesTheStoredForm) {
  for (const ShortText& plain : SampleTexts()) {
    for (uint8_t key : kKeys) {
      const ShortText stored = Scramble(plain, key);
      EXPECT_EQ(Descramble(stored, key), plain) << "length " << int{plain.length} << ", key " << int{key};
      // And the other way round: every text is the stored form of its descrambled text.
      EXPECT_EQ(Scramble(Descramble(plain, key), key), plain)
          << "length " << int{plain.length} << ", key " << int{key};
    }
  }
}

TEST(Descramble, LowersByTwiceTheKeyAndTurnsLeft) {
  // One character: lowered by twice the key, modulo 256.
  EXPECT_EQ(Descramble(Bytes({'A'}), 1), Bytes({'?'}));
  EXPECT_EQ(Descramble(Bytes({0x01}), 0x81), Bytes({0xFF}));
  // Two: lowered, then the first goes to the end.
  EXPECT_EQ(Descramble(Bytes({0x10, 0x20}), 0x08), Bytes({0x10, 0x00}));
  EXPECT_EQ(Descramble(ShortText{}, 0x55), ShortText{});
}

struct Bound {
  const char* name;
  const StoredText* text;
  int length;
};

const Bound kBoundTexts[] = {
    {"banner text 1", &kBannerText1, 10},    {"banner text 2", &kBannerText2, 14},
    {"banner text 3", &kBannerText3, 13},    {"banner text 4", &kBannerText4, 24},
    {"banner text 5", &kBannerText5, 10},    {"credits text 1", &kCreditsText1, 8},
    {"credits text 2", &kCreditsText2, 40},  {"credits text 6", &kCreditsText6, 11},
    {"credits text 7", &kCreditsText7, 13},  {"credits text 8", &kCreditsText8, 25},
    {"credits text 9", &kCreditsText9, 23},  {"credits text 10", &kCreditsText10, 36},
    {"credits text 11", &kCreditsText11, 35}, {"credits text 12", &kCreditsText12, 6},
    {"code word", &kCreditsCodeWord, 3},
};

// Control characters would act on the console (7 rings, 8 steps back) instead of showing.
bool Printable(const ShortText& text) {
  for (int i = 1; i <= text.length; ++i) {
    if (text[i] < 32 || text[i] == 127) return false;
  }
  return true;
}

TEST(StoredTexts, DescrambleToPrintableTextsOfTheirLengths) {
  for (const Bound& bound : kBoundTexts) {
    EXPECT_EQ(bound.text->length, bound.length) << bound.name;
    const ShortText plain = PlainText(*bound.text);
    EXPECT_EQ(plain.length, bound.length) << bound.name;
    EXPECT_TRUE(Printable(plain)) << bound.name << ": a wrong key?";
  }
  EXPECT_EQ(std::strlen(kCreditsText3), 25u);
  EXPECT_EQ(std::strlen(kCreditsText4), 26u);
  EXPECT_EQ(std::strlen(kCreditsText5), 32u);
}

TEST(StoredTexts, TheCodeWordCannotNameADosFile) {
  // A character that DOS never allows in a file name keeps the code word apart from every
  // database path.
  const std::string word = ToString(PlainText(kCreditsCodeWord));
  EXPECT_NE(word.find_first_of("\"*+,/:;<=>?[]|"), std::string::npos) << word;
}

}  // namespace
