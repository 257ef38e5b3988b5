#include "platform/terminal/glyph_fallback.h"

#include <cstring>

namespace {

// Sixteen bytes a row, 00h to 0Fh first; rows 2 to 7 are ASCII itself. Double frame lines
// become single ones, accents are dropped.
constexpr const char* kAsciiRows[16] = {
    " oo*****#o#*****",  // 00h: ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    "><|!PS_|^v><L-^v",  // 10h: ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "CueaaaaceeeiiiAA",  // 80h: Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "EaAooouuyOUcLYPf",  // 90h: É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "aiounNao?--?" "?!<>",  // A0h: á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "###|++++++|+++++",  // B0h: ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    "++++-++++++++=++",  // C0h: └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    "+++++++++++#####",  // D0h: ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    "aBGpSsutFOOd8fen",  // E0h: α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    "=+><||/~o..vn2# ",  // F0h: ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ nbsp
};

// The same layout; a blank means no line-drawing character.
constexpr const char* kLineDrawingRows[16] = {
    "    `           ",  // 00h: ♦
    "+,      -.+,  -.",  // 10h: ► ◄ ↑ ↓ → ← ▲ ▼
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "            }   ",  // 90h: £
    "                ",  // A0h
    "aaaxuuukkuxkjjjk",  // B0h
    "mvwtqnttmlvwtqnv",  // C0h
    "vwwmmllnnjl00000",  // D0h
    "   {            ",  // E0h: π
    " gzy    f~~   0 ",  // F0h: ± ≥ ≤ ° ∙ · ■
};

}  // namespace

char AsciiFallback(uint8_t byte) {
  const char* row = kAsciiRows[byte >> 4];
  if (row == nullptr) return byte == 0x7F ? '^' : static_cast<char>(byte);
  return row[byte & 0x0F];
}

char LineDrawingLetter(uint8_t byte) {
  const char* row = kLineDrawingRows[byte >> 4];
  if (row == nullptr) return 0;
  const char letter = row[byte & 0x0F];
  return letter == ' ' ? 0 : letter;
}
