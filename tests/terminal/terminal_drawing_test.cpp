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

// The PC's colours on 256-colour terminals: the nearest of the fixed palette (16 to 255) by
// distance in RGB, worked out here by hand for a few.
TEST(AttributeColours, ThePcsColoursAndTheirNearestOfThe256) {
  struct Case {
    int pc;
    Rgb rgb;
    int nearest;
  };
  const std::vector<Case> cases = {
      {0, {0x00, 0x00, 0x00}, 16},    // the cube's corner
      {6, {0xAA, 0x55, 0x00}, 130},   // brown: 175, 95, 0
      {7, {0xAA, 0xAA, 0xAA}, 248},   // grey 168 beats the cube's 175
      {8, {0x55, 0x55, 0x55}, 240},   // grey 88
      {9, {0x55, 0x55, 0xFF}, 63},    // 95, 95, 255
      {14, {0xFF, 0xFF, 0x55}, 227},  // 255, 255, 95
      {15, {0xFF, 0xFF, 0xFF}, 231},
  };
  for (const Case& c : cases) {
    const Rgb rgb = PcRgb(c.pc);
    EXPECT_EQ(rgb.red, c.rgb.red) << c.pc;
    EXPECT_EQ(rgb.green, c.rgb.green) << c.pc;
    EXPECT_EQ(rgb.blue, c.rgb.blue) << c.pc;
    EXPECT_EQ(Nearest256(rgb), c.nearest) << c.pc;
    EXPECT_EQ(PairColour(AnsiColour(c.pc), ColourPalette::kPc256), c.nearest) << c.pc;
    EXPECT_EQ(PairColour(AnsiColour(c.pc), ColourPalette::kTerminal), AnsiColour(c.pc)) << c.pc;
  }
}

// curses' output on its way to a true-colour terminal: the sixteen's 256-colour SGRs become
// RGB, anything else passes untouched, a sequence cut at the end of the piece included.
TEST(AttributeColours, TrueColourRewritesOnlyTheSixteensSequences) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"\x1b[38;5;130mA\x1b[48;5;130m", "\x1b[38;2;170;85;0mA\x1b[48;2;170;85;0m"},
      {"\x1b[38;5;19m\x1b[48;5;248m X", "\x1b[38;2;0;0;170m\x1b[48;2;170;170;170m X"},
      {"\x1b[38;5;131m", "\x1b[38;5;131m"},  // no PC colour's
      {"\x1b[38;5;1300m", "\x1b[38;5;1300m"},
      {"\x1b[1;25r\x1b[39;49m\x1b[H", "\x1b[1;25r\x1b[39;49m\x1b[H"},
      {"text\x1b[38;5;13", "text\x1b[38;5;13"},
      {"\x1b[38;5;16m", "\x1b[38;2;0;0;0m"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendTrueColour(out, c.in.data(), c.in.size());
    EXPECT_EQ(out, c.out);
  }
}

TEST(AttributeColours, NoColourLooksReverseOnlyWhereHighlighted) {
  for (uint8_t attribute : {uint8_t{0x07}, uint8_t{0x71}, uint8_t{0x8B}, uint8_t{0x6E}}) {
    EXPECT_TRUE(NoColourLook(attribute, true).reverse);
    EXPECT_FALSE(NoColourLook(attribute, false).reverse);
    EXPECT_EQ(NoColourLook(attribute, false).blink, (attribute & 0x80) != 0);
  }
  std::string sgr;
  AppendSgr(sgr, NoColourLook(0x71, true), ColourDepth::kNone, ColourPalette::kTerminal);
  EXPECT_EQ(sgr, "\x1b[0;7m");
  sgr.clear();
  AppendSgr(sgr, LookOf(0x6E, ColourDepth::kSixteen), ColourDepth::kSixteen, ColourPalette::kPcTrueColour);
  EXPECT_EQ(sgr, "\x1b[0;38;2;255;255;85;48;2;170;85;0m");
  sgr.clear();
  AppendSgr(sgr, LookOf(0x6E, ColourDepth::kSixteen), ColourDepth::kSixteen, ColourPalette::kPc256);
  EXPECT_EQ(sgr, "\x1b[0;38;5;227;48;5;130m");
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
