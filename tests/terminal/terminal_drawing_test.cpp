// How the terminal host draws a cell without a terminal: PC attributes as ANSI colours, pairs
// and SGR sequences; code page 437 for terminals without UTF-8.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/terminal/attribute_colours.h"
#include "platform/terminal/glyph_fallback.h"

namespace {

TEST(AttributeColours, PcColoursBecomeTheirAnsiNumbers) {
  // PC: black, blue, green, cyan, red, magenta, brown, grey, then the bright ones.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(AnsiColour(pc), expected[pc]) << pc;
}

struct LookCase {
  uint8_t attribute;
  ColourDepth depth;
  int foreground, background;
  bool bold, blink, reverse;
};

TEST(AttributeColours, EachAttributeHasItsLook) {
  const std::vector<LookCase> cases = {
      {0x07, ColourDepth::kSixteen, 7, 0, false, false, false},
      {0x71, ColourDepth::kSixteen, 4, 7, false, false, false},   // blue on grey
      {0x1E, ColourDepth::kSixteen, 11, 4, false, false, false},  // yellow on blue
      {0x8B, ColourDepth::kSixteen, 14, 0, false, true, false},   // blinking light cyan
      {0x1E, ColourDepth::kEight, 3, 4, true, false, false},      // bright by bold
      {0x4F, ColourDepth::kEight, 7, 1, true, false, false},
      {0x70, ColourDepth::kNone, 7, 0, false, false, true},       // a background: reverse
      {0x0F, ColourDepth::kNone, 7, 0, true, false, false},
  };
  for (const LookCase& c : cases) {
    const AttributeLook look = LookOf(c.attribute, c.depth);
    EXPECT_EQ(look.foreground, c.foreground) << int(c.attribute);
    EXPECT_EQ(look.background, c.background) << int(c.attribute);
    EXPECT_EQ(look.bold, c.bold) << int(c.attribute);
    EXPECT_EQ(look.blink, c.blink) << int(c.attribute);
    EXPECT_EQ(look.reverse, c.reverse) << int(c.attribute);
  }
}

// Every colour combination has a pair of its own within the pairs the depth asks for, and the
// PC's grey on black is pair 0.
TEST(AttributeColours, PairsAreDistinctAndGreyOnBlackIsPairZero) {
  for (ColourDepth depth : {ColourDepth::kSixteen, ColourDepth::kEight}) {
    const int foregrounds = depth == ColourDepth::kSixteen ? 16 : 8;
    std::set<int> pairs;
    for (int background = 0; background < 8; ++background) {
      for (int foreground = 0; foreground < foregrounds; ++foreground) {
        const AttributeLook look = LookOf(static_cast<uint8_t>(background << 4 | foreground), depth);
        EXPECT_GE(look.pair, 0);
        EXPECT_LT(look.pair, ColourPairCount(depth));
        pairs.insert(look.pair);
        // Blinking does not change the pair.
        EXPECT_EQ(LookOf(static_cast<uint8_t>(0x80 | background << 4 | foreground), depth).pair, look.pair);
      }
    }
    EXPECT_EQ(static_cast<int>(pairs.size()), 8 * foregrounds);
    EXPECT_EQ(LookOf(0x07, depth).pair, 0);
  }
}

TEST(AttributeColours, SgrSequencesForTextOutsideCurses) {
  struct Case {
    uint8_t attribute;
    ColourDepth depth;
    const char* sgr;
  };
  const std::vector<Case> cases = {
      {0x07, ColourDepth::kSixteen, "\x1b[0;37;40m"},
      {0x71, ColourDepth::kSixteen, "\x1b[0;34;47m"},
      {0x8B, ColourDepth::kSixteen, "\x1b[0;5;96;40m"},
      {0x1E, ColourDepth::kEight, "\x1b[0;1;33;44m"},
      {0x70, ColourDepth::kNone, "\x1b[0;7m"},
  };
  for (const Case& c : cases) {
    std::string sgr;
    AppendSgr(sgr, c.attribute, c.depth);
    EXPECT_EQ(sgr, c.sgr) << int(c.attribute);
  }
}

TEST(GlyphFallback, EveryByteHasAPrintableAsciiStandIn) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = AsciiFallback(static_cast<uint8_t>(byte));
    EXPECT_GE(c, 0x20) << byte;
    EXPECT_LE(c, 0x7E) << byte;
    if (byte >= 0x20 && byte < 0x7F) {
      EXPECT_EQ(c, byte);
    }
  }
  EXPECT_EQ(AsciiFallback(0x82), 'e');  // é
  EXPECT_EQ(AsciiFallback(0x87), 'c');  // ç
  EXPECT_EQ(AsciiFallback(0xA7), 'o');  // º
  EXPECT_EQ(AsciiFallback(0xC4), '-');  // ─
  EXPECT_EQ(AsciiFallback(0xBA), '|');  // ║
  EXPECT_EQ(AsciiFallback(0xC9), '+');  // ╔
  EXPECT_EQ(AsciiFallback(0x1B), '<');  // ←
  EXPECT_EQ(AsciiFallback(0xFF), ' ');
}

// The frames of both styles draw with the VT100 set, corners and tees by their shape.
TEST(GlyphFallback, FramesAreLineDrawingByShape) {
  struct Case {
    uint8_t byte;
    char letter;
  };
  const std::vector<Case> cases = {
      {0xDA, 'l'}, {0xC9, 'l'}, {0xBF, 'k'}, {0xBB, 'k'}, {0xC0, 'm'}, {0xC8, 'm'}, {0xD9, 'j'},
      {0xBC, 'j'}, {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'}, {0xC3, 't'}, {0xCC, 't'},
      {0xB4, 'u'}, {0xB9, 'u'}, {0xC2, 'w'}, {0xCB, 'w'}, {0xC1, 'v'}, {0xCA, 'v'}, {0xC5, 'n'},
      {0xCE, 'n'}, {0xB0, 'a'}, {0xDB, '0'}, {0xF8, 'f'}, {0xF1, 'g'}, {0x9C, '}'}, {0xE3, '{'},
  };
  for (const Case& c : cases) EXPECT_EQ(LineDrawingLetter(c.byte), c.letter) << int(c.byte);
  for (int byte = 0x20; byte < 0x7F; ++byte) EXPECT_EQ(LineDrawingLetter(static_cast<uint8_t>(byte)), 0) << byte;
  for (int byte = 0x80; byte < 0x9C; ++byte) EXPECT_EQ(LineDrawingLetter(static_cast<uint8_t>(byte)), 0) << byte;
}

}  // namespace
