#include "platform/terminal/attribute_colours.h"

namespace {

constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

int AnsiColour(int pc_colour) {
  return (pc_colour & 8) + kAnsiOfPc[pc_colour & 7];
}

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

void AppendSgr(std::string& out, uint8_t attribute, ColourDepth depth) {
  const AttributeLook look = LookOf(attribute, depth);
  out += "\x1b[0";
  if (look.bold) out += ";1";
  if (look.blink) out += ";5";
  if (look.reverse) out += ";7";
  if (depth != ColourDepth::kNone) {
    out += ';';
    out += std::to_string(look.foreground < 8 ? 30 + look.foreground : 90 + look.foreground - 8);
    out += ';';
    out += std::to_string(40 + look.background);
  }
  out += 'm';
}
