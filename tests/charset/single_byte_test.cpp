// Code-page tables asked of iconv: the letters of the code pages the catalogues use, names in
// any case and the aliases, and the character sets that cannot be a single-byte table.
#include "charset/single_byte.h"

#include <gtest/gtest.h>

#include "charset/cp437.h"

namespace {

TEST(SingleByteTable, LettersOfTheCatalogues) {
  struct Case {
    const char* name;
    uint8_t byte;
    char32_t code_point;
  } cases[] = {
      {"latin1", 0xE3, 0x00E3},        // ã
      {"LATIN1", 0xA0, 0x00A0},
      {"ISO-8859-1", 0xE7, 0x00E7},
      {"windows-1252", 0x80, 0x20AC},  // €
      {"WINDOWS-1252", 0xF3, 0x00F3},
      {"cp1252", 0x81, 0},             // undefined in Windows-1252
      {"cp852", 0x86, 0x0107},         // ć
      {"CP852", 0x9F, 0x010D},         // č
      {"cp850", 0xC6, 0x00E3},         // ã
      {"cp860", 0x84, 0x00E3},
      {"iso-8859-2", 0xE6, 0x0107},
  };
  for (const Case& c : cases) {
    SingleByteTable table;
    ASSERT_EQ(BuildSingleByteTable(c.name, &table), CodePageError::kNone) << c.name;
    EXPECT_EQ(uint32_t{table.high[c.byte - 0x80]}, uint32_t{c.code_point}) << c.name << " " << int(c.byte);
  }
}

TEST(SingleByteTable, Cp437IsTheScreensOwnGlyphs) {
  for (const char* name : {"cp437", "CP437", "ibm437"}) {
    SingleByteTable table;
    ASSERT_EQ(BuildSingleByteTable(name, &table), CodePageError::kNone) << name;
    // FFh is a no-break space in iconv and a blank on the PC's screen.
    for (int b = 0x80; b < 0xFF; ++b) EXPECT_EQ(uint32_t{table.high[b - 0x80]}, uint32_t{kCp437Glyph[b]}) << name << " " << b;
  }
}

TEST(SingleByteTable, RefusesWhatIsNoSingleByteAsciiCodePage) {
  struct Case {
    const char* name;
    CodePageError error;
  } cases[] = {
      {"no-such-charset", CodePageError::kUnknown},
      {"", CodePageError::kUnknown},
      {"utf-8", CodePageError::kNotSingleByte},
      {"UTF8", CodePageError::kNotSingleByte},
      {"UTF-16", CodePageError::kNotSingleByte},
      {"SHIFT_JIS", CodePageError::kNotSingleByte},
      {"ISO-2022-JP", CodePageError::kNotSingleByte},
      {"IBM037", CodePageError::kNotAsciiBased},  // EBCDIC
  };
  for (const Case& c : cases) {
    SingleByteTable table;
    table.high[0] = 1;
    EXPECT_EQ(BuildSingleByteTable(c.name, &table), c.error) << c.name;
    EXPECT_EQ(uint32_t{table.high[0]}, 0u) << c.name;
    EXPECT_STRNE(CodePageErrorText(c.error), "");
  }
  SingleByteTable table;
  const std::string with_nul("cp850\0x", 7);
  EXPECT_EQ(BuildSingleByteTable(with_nul, &table), CodePageError::kUnknown);
}

}  // namespace
