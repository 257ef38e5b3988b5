// The fewest bytes a terminal needs to be sent to follow the browser through a run of keys:
// `key_bytes_floor DATABASE COUNT` runs the program on the scripted host with COUNT presses of
// Enter (then X) and, for each screen after a key, counts what any updater must send at least
// to turn the screen before into it, in a UTF-8 locale, with colours as PALETTE gives them
// (`key_bytes_floor DATABASE COUNT [16|256|rgb]`, 256 by default: SGR 3x/4x, 38;5;n/48;5;n or
// 38;2;r;g;b/48;2;r;g;b, the PC's colours as zempo draws them there):
//   - a row that the screen before showed at another place costs nothing (a scroll; one
//     scroll region change is counted per key that moves rows: 10 bytes);
//   - every other changed cell: its glyph's UTF-8 bytes; changed cells closer than 5 apart are
//     sent as one run (sending the cells between is cheaper than moving), and each run costs one
//     cursor address (ESC [ row ; column H, its digits counted);
//   - where a row ends in blanks of one colour, those that changed cost one erase to the end of
//     the line (ESC [ K) instead;
//   - an SGR whenever the colours change along what is sent: ESC [ the parameters that changed m;
//   - the cursor placed once at the end, where it is visible.
// Prints the sum over the keys, for the key benchmark to compare with what zempo really sent.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "charset/cp437.h"
#include "platform/scripted_host.h"

namespace {

size_t Digits(int n) { return n >= 10 ? 2 : 1; }

// Where the terminal's cursor and pen are between two cells that are sent.
struct Terminal {
  int row, column;  // 0-based
  int pen;          // the attribute the terminal writes in
};

// The cheapest way to move the cursor: on the row by backspaces, a carriage return or to a
// column (ESC [ c G); to another row by the row alone (ESC [ r d) when the column stays, or by
// row and column (ESC [ r ; c H).
size_t MoveBytes(Terminal& t, int row, int column) {
  size_t bytes = 0;
  if (row == t.row && column == t.column) return 0;
  size_t across = 3 + Digits(column + 1);
  if (column == 0) across = 1;
  if (column < t.column && static_cast<size_t>(t.column - column) < across) across = static_cast<size_t>(t.column - column);
  if (column == t.column) across = 0;
  if (row == t.row) {
    bytes = across;
  } else {
    const size_t down = 3 + Digits(row + 1) + across;
    const size_t both = 4 + Digits(row + 1) + Digits(column + 1);
    bytes = down < both ? down : both;
  }
  t.row = row;
  t.column = column;
  return bytes;
}

size_t GlyphBytes(uint8_t byte) {
  std::string glyph;
  AppendUtf8(glyph, kCp437Glyph[byte]);
  return glyph.size();
}

bool SameRow(const ScreenSnapshot& a, int ra, const ScreenSnapshot& b, int rb) {
  for (int c = 0; c < kScreenColumns; ++c) {
    if (a.chars[ra][c] != b.chars[rb][c] || a.attributes[ra][c] != b.attributes[rb][c]) return false;
  }
  return true;
}

bool Blank(uint8_t byte) { return byte == ' ' || byte == 0 || byte == 0xFF; }

bool SameCell(const ScreenSnapshot& a, const ScreenSnapshot& b, int r, int c) {
  return a.chars[r][c] == b.chars[r][c] && a.attributes[r][c] == b.attributes[r][c];
}

enum class Palette { k16, k256, kRgb };
Palette g_palette = Palette::k256;

// The PC's colours: their nearest of the 256, and their RGB.
constexpr int kNearest256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
constexpr int kPcRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                            0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

size_t NumberBytes(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// The SGR parameter that sets PC colour `pc` as a foreground or background.
size_t ColourParameterBytes(int pc) {
  switch (g_palette) {
    case Palette::k16:
      return 2;  // 3x, 9x, 4x
    case Palette::k256:
      return 5 + NumberBytes(kNearest256[pc]);  // 38;5;n
    case Palette::kRgb:
      return 5 + NumberBytes(kPcRgb[pc] >> 16) + NumberBytes((kPcRgb[pc] >> 8) & 0xFF) +
             NumberBytes(kPcRgb[pc] & 0xFF) + 2;  // 38;2;r;g;b
  }
  return 2;
}

// The SGR that turns `from` into `to`, only the parts that differ.
size_t SgrBytes(int from, int to) {
  if (from == to) return 0;
  size_t parameters = 0;
  int count = 0;
  if (from < 0 || (from & 0x0F) != (to & 0x0F)) parameters += ColourParameterBytes(to & 0x0F), ++count;
  if (from < 0 || (from & 0x70) != (to & 0x70)) parameters += ColourParameterBytes((to >> 4) & 0x07), ++count;
  if (from < 0 || (from & 0x80) != (to & 0x80)) parameters += (to & 0x80) ? 1 : 2, ++count;
  return 3 + parameters + static_cast<size_t>(count - 1);
}

size_t Floor(const ScreenSnapshot& before, const ScreenSnapshot& after, Terminal& t) {
  size_t bytes = 0;
  bool scrolled = false;
  int& pen = t.pen;
  for (int r = 0; r < kScreenRows; ++r) {
    if (SameRow(before, r, after, r)) continue;
    bool moved = false;
    for (int k = 0; k < kScreenRows && !moved; ++k) moved = k != r && SameRow(before, k, after, r);
    if (moved) {
      scrolled = true;
      continue;
    }
    // The row's tail of blanks in one colour, which an erase to the line's end can draw.
    int tail = kScreenColumns;
    const uint8_t tail_attribute = after.attributes[r][kScreenColumns - 1];
    while (tail > 0 && Blank(after.chars[r][tail - 1]) && after.attributes[r][tail - 1] == tail_attribute) --tail;
    int c = 0;
    while (c < kScreenColumns) {
      if (SameCell(before, after, r, c)) {
        ++c;
        continue;
      }
      bytes += MoveBytes(t, r, c);
      if (c >= tail) {
        bytes += SgrBytes(pen, tail_attribute) + 3;  // ESC [ K
        pen = tail_attribute;
        break;
      }
      int end = c;  // one past the run's last changed cell
      for (int k = c; k < kScreenColumns && k < end + 5; ++k) {
        if (!SameCell(before, after, r, k)) end = k + 1;
      }
      if (end > tail) end = tail;
      for (int k = c; k < end; ++k) {
        bytes += SgrBytes(pen, after.attributes[r][k]);
        pen = after.attributes[r][k];
        bytes += GlyphBytes(after.chars[r][k]);
      }
      c = end;
      t.column = end;  // a cell at the row's end leaves the cursor there too
      if (t.column >= kScreenColumns) t.column = kScreenColumns - 1;
      // The erase that follows needs no cursor address of its own.
      if (c == tail && c < kScreenColumns) {
        bool changed = false;
        for (int k = c; k < kScreenColumns && !changed; ++k) changed = !SameCell(before, after, r, k);
        if (changed) {
          bytes += SgrBytes(pen, tail_attribute) + 3;
          pen = tail_attribute;
        }
        break;
      }
    }
  }
  if (scrolled) bytes += 10;
  if (after.cursor_visible) bytes += MoveBytes(t, after.cursor_row - 1, after.cursor_column - 1);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: key_bytes_floor DATABASE COUNT [16|256|rgb]\n");
    return 2;
  }
  if (argc == 4) {
    const std::string palette = argv[3];
    g_palette = palette == "16" ? Palette::k16 : palette == "rgb" ? Palette::kRgb : Palette::k256;
  }
  const int count = std::atoi(argv[2]);
  std::vector<KeyEvent> keys(static_cast<size_t>(count), CharKey(13));
  keys.push_back(CharKey('x'));
  ScriptedHost host(keys);
  host.RecordScreens(true);
  std::ostringstream out, err;
  RunProgram({argv[1]}, host, out, err);
  const std::vector<ScreenSnapshot>& screens = host.screens_at_keys();
  size_t total = 0;
  Terminal t{0, 0, 0x07};
  for (size_t i = 1; i < screens.size(); ++i) {
    total += Floor(screens[i - 1], screens[i], t);
  }
  std::printf("%zu\n", total);
  return 0;
}
