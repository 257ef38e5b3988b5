#include "platform/terminal/attribute_colours.h"

namespace {

constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The adapter's sixteen: each gun at 0, AAh or FFh, plus 55h for the bright ones, and dark
// yellow's green halved to make brown.
constexpr Rgb kPcRgb[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The 256-colour palette from 16 on: a 6 × 6 × 6 cube, then 24 greys.
Rgb Palette256(int index) {
  static constexpr uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (index >= 232) {
    const auto grey = static_cast<uint8_t>(8 + 10 * (index - 232));
    return Rgb{grey, grey, grey};
  }
  const int cube = index - 16;
  return Rgb{kLevels[cube / 36], kLevels[cube / 6 % 6], kLevels[cube % 6]};
}

int Distance(Rgb a, Rgb b) {
  const int red = a.red - b.red, green = a.green - b.green, blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

// The PC colour that ANSI colour `ansi` stands for.
int PcOfAnsi(int ansi) {
  for (int pc = 0; pc < 16; ++pc) {
    if (AnsiColour(pc) == ansi) return pc;
  }
  return 7;
}

const int* NearestOfPc();

std::string SgrColour(Rgb colour, ColourPalette palette, bool background) {
  std::string text = background ? "48;" : "38;";
  if (palette == ColourPalette::kPc256) {
    for (int pc = 0; pc < 16; ++pc) {
      const Rgb known = PcRgb(pc);
      if (known.red == colour.red && known.green == colour.green && known.blue == colour.blue) {
        return text + "5;" + std::to_string(NearestOfPc()[pc]);
      }
    }
    return text + "5;" + std::to_string(Nearest256(colour));
  }
  return text + "2;" + std::to_string(colour.red) + ";" + std::to_string(colour.green) + ";" +
         std::to_string(colour.blue);
}

}  // namespace


int AnsiColour(int pc_colour) {
  return (pc_colour & 8) + kAnsiOfPc[pc_colour & 7];
}

Rgb PcRgb(int pc_colour) { return kPcRgb[pc_colour & 15]; }

int Nearest256(Rgb colour) {
  int best = 16;
  for (int index = 17; index < 256; ++index) {
    if (Distance(Palette256(index), colour) < Distance(Palette256(best), colour)) best = index;
  }
  return best;
}

namespace {

// Nearest256 of each PC colour, worked out once.
const int* NearestOfPc() {
  static const struct Table {
    int index[16];
    Table() {
      for (int pc = 0; pc < 16; ++pc) index[pc] = Nearest256(PcRgb(pc));
    }
  } table;
  return table.index;
}

}  // namespace

AttributeLook LookOf(uint8_t attribute, ColourDepth depth) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  AttributeLook look{};
  look.blink = (attribute & 0x80) != 0;
  switch (depth) {
    case ColourDepth::kSixteen:
      // XOR 7 puts grey on black (07h) on pair 0.
      look.pair = background * 16 + (foreground ^ 7);
      look.foreground = AnsiColour(foreground);
      look.background = AnsiColour(background);
      break;
    case ColourDepth::kEight:
      look.pair = background * 8 + ((foreground & 7) ^ 7);
      look.foreground = AnsiColour(foreground & 7);
      look.background = AnsiColour(background);
      look.bold = (foreground & 8) != 0;
      break;
    case ColourDepth::kNone:
      look.pair = 0;
      look.foreground = 7;
      look.background = 0;
      look.bold = (foreground & 8) != 0;
      look.reverse = background != 0;
      break;
  }
  return look;
}

AttributeLook NoColourLook(uint8_t attribute, bool highlighted) {
  AttributeLook look = LookOf(attribute, ColourDepth::kNone);
  look.reverse = highlighted;
  return look;
}

int ColourPairCount(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::kSixteen:
      return 128;
    case ColourDepth::kEight:
      return 64;
    case ColourDepth::kNone:
      break;
  }
  return 1;
}

int PairColour(int ansi, ColourPalette palette) {
  if (palette == ColourPalette::kTerminal) return ansi;
  return NearestOfPc()[PcOfAnsi(ansi)];
}

void AppendTrueColour(std::string& out, const char* bytes, size_t count) {
  size_t i = 0;
  while (i < count) {
    // ESC [ 3 8 ; 5 ; digits m, or 48.
    if (bytes[i] == '\x1b' && i + 7 < count && bytes[i + 1] == '[' && (bytes[i + 2] == '3' || bytes[i + 2] == '4') &&
        bytes[i + 3] == '8' && bytes[i + 4] == ';' && bytes[i + 5] == '5' && bytes[i + 6] == ';') {
      size_t end = i + 7;
      int number = 0;
      while (end < count && end < i + 10 && bytes[end] >= '0' && bytes[end] <= '9') number = number * 10 + (bytes[end++] - '0');
      if (end > i + 7 && end < count && bytes[end] == 'm') {
        for (int pc = 0; pc < 16; ++pc) {
          if (NearestOfPc()[pc] != number) continue;
          out += "\x1b[";
          out += SgrColour(PcRgb(pc), ColourPalette::kPcTrueColour, bytes[i + 2] == '4');
          out += 'm';
          i = end + 1;
          break;
        }
        if (i == end + 1) continue;
      }
    }
    out += bytes[i++];
  }
}

void AppendSgr(std::string& out, const AttributeLook& look, ColourDepth depth, ColourPalette palette) {
  out += "\x1b[0";
  if (look.bold) out += ";1";
  if (look.blink) out += ";5";
  if (look.reverse) out += ";7";
  if (depth != ColourDepth::kNone) {
    out += ';';
    if (palette == ColourPalette::kTerminal) {
      out += std::to_string(look.foreground < 8 ? 30 + look.foreground : 90 + look.foreground - 8);
      out += ';';
      out += std::to_string(40 + look.background);
    } else {
      out += SgrColour(PcRgb(PcOfAnsi(look.foreground)), palette, false);
      out += ';';
      out += SgrColour(PcRgb(PcOfAnsi(look.background)), palette, true);
    }
  }
  out += 'm';
}

void AppendSgr(std::string& out, uint8_t attribute, ColourDepth depth) {
  AppendSgr(out, LookOf(attribute, depth), depth, ColourPalette::kTerminal);
}
