// What the real-terminal tests share: the built zempo, the screens that the same run gives on
// the scripted host (the video memory the terminal must show), and the comparison of a tmux
// pane with such a screen, glyph for glyph and colour for colour.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "charset/cp437.h"
#include "platform/scripted_host.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "terminal/tmux_pane.h"

namespace tmux_test {

inline std::string ZempoPath() { return ZEMPORAL_ZEMPO_PATH; }

// The shell command that runs zempo with `args` in `dir`, with extra redirections.
inline std::string ZempoCommand(const std::string& dir, const std::vector<std::string>& args,
                                const std::string& redirections = "") {
  std::string command = "cd " + Quote(dir) + " && " + Quote(ZempoPath());
  for (const std::string& arg : args) command += " " + Quote(arg);
  return command + (redirections.empty() ? "" : " " + redirections);
}

// The screens at every key read when the program runs with `keys` on the scripted host in
// `dir`, and the one it ends with (last).
struct ScriptedRun {
  std::vector<ScreenSnapshot> screens;
  int exit_code;
  std::string out;
};

inline ScriptedRun RunOnScriptedHost(const std::string& dir, const std::vector<std::string>& args,
                                     const std::vector<KeyEvent>& keys) {
  ScopedChdir here(dir);
  ScriptedHost host(keys);
  host.RecordScreens(true);
  const ProgramRun run = RunScripted(args, host);
  ScriptedRun result{host.screens_at_keys(), run.exit_code, run.out};
  result.screens.push_back(host.final_screen());
  return result;
}

// The ANSI colour that a PC colour (0 to 15) is shown in: the PC counts blue-green-red.
inline int AnsiOfPc(int pc) {
  static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (pc & 8) + kAnsi[pc & 7];
}

// The colour a pane shows for PC colour `pc` (0 to 15), as PaneCell holds it.
inline int ExpectedColour(int pc, PanePalette palette) {
  // The PC's own: black, blue, green, cyan, red, magenta, brown, light grey, then bright.
  static const int kPcRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  // Their nearest in the 256-colour palette's cube (levels 0, 95, 135, 175, 215, 255) and greys.
  static const int kNearest256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  switch (palette) {
    case PanePalette::kAnsi:
      return AnsiOfPc(pc);
    case PanePalette::kAnsiEight:
      return AnsiOfPc(pc & 7);
    case PanePalette::kPc256:
      return kNearest256[pc];
    case PanePalette::kPcRgb:
      return kRgbColour + kPcRgb[pc];
  }
  return -1;
}

// Cells of `row` (80 bytes of code page 437) that show the time of day as hh:mm:ss: the real
// clock and the scripted one cannot agree on them.
inline std::vector<bool> ClockCells(const ScreenSnapshot& screen, int r) {
  std::vector<bool> clock(kScreenColumns + 1, false);
  auto digit = [&](int c) { return screen.Char(r, c) >= '0' && screen.Char(r, c) <= '9'; };
  for (int c = 1; c + 7 <= kScreenColumns; ++c) {
    if (digit(c) && digit(c + 1) && screen.Char(r, c + 2) == ':' && digit(c + 3) && digit(c + 4) &&
        screen.Char(r, c + 5) == ':' && digit(c + 6) && digit(c + 7)) {
      for (int k : {0, 1, 3, 4, 6, 7}) clock[c + k] = true;
    }
  }
  return clock;
}

// Empty when `rows` from `first` on show `screen` exactly: every glyph, foreground, background
// and blinking. Otherwise what differs first. The digits of a time
// of day only need to be digits. A blank shows only its background: tmux gives erased cells
// (a terminal's erase to the end of the line) the default foreground, and leaves erased cells
// at a row's end out of its capture; those only need to be blanks.
inline std::string RowsDifference(const std::vector<PaneRow>& rows, size_t first, const ScreenSnapshot& screen,
                                  PanePalette palette) {
  const bool eight_colours = palette == PanePalette::kAnsiEight;
  if (rows.size() < first + kScreenRows) return "the pane has only " + std::to_string(rows.size()) + " rows";
  for (int r = 1; r <= kScreenRows; ++r) {
    const PaneRow& row = rows[first + r - 1];
    const std::vector<bool> clock = ClockCells(screen, r);
    // What each cell shows (the bytes' glyphs, or the character layer's letters): tmux gives
    // one cell a code point, so a wide character is one cell, each combining mark one more, and
    // the right half of a wide character none.
    size_t p = 0;
    for (int c = 1; c <= kScreenColumns; ++c) {
      const CellText& shown = screen.shown[r - 1][c - 1];
      for (int k = 0; k < 4 && shown.points[k] != 0; ++k, ++p) {
        std::string glyph;
        AppendUtf8(glyph, shown.points[k]);
        const uint8_t attribute = screen.Attribute(r, c);
        std::ostringstream where;
        where << "row " << r << " column " << c << " (pane: " << RowText(row) << " | expected: " << screen.Row(r)
              << "): ";
        if (p >= row.size()) {
          if (glyph != " ") return where.str() + "the row ends before " + glyph;
          continue;
        }
        const PaneCell& cell = row[p];
        if (clock[c]) {
          if (cell.glyph.size() != 1 || cell.glyph[0] < '0' || cell.glyph[0] > '9') {
            return where.str() + "no digit of the clock";
          }
        } else if (cell.glyph != glyph) {
          return where.str() + "glyph " + cell.glyph + " instead of " + glyph;
        }
        const bool blank = glyph == " ";
        // With eight colours a bright foreground is its dark colour in bold.
        const int foreground = ExpectedColour(attribute & 0x0F, palette);
        const bool bold = eight_colours && (attribute & 0x08) != 0;
        if (!blank && cell.foreground != foreground) {
          return where.str() + "foreground " + std::to_string(cell.foreground) + " for attribute " +
                 std::to_string(attribute);
        }
        if (!blank && cell.bold != bold) return where.str() + "bold is wrong for attribute " + std::to_string(attribute);
        if (cell.background != ExpectedColour((attribute >> 4) & 0x07, palette)) {
          return where.str() + "background " + std::to_string(cell.background) + " for attribute " +
                 std::to_string(attribute);
        }
        if (!blank && cell.blink != ((attribute & 0x80) != 0)) return where.str() + "blinking is wrong";
      }
    }
  }
  return "";
}

// Empty when the pane's first 25 rows show `screen` exactly, the cursor included.
inline std::string PaneDifference(const TmuxPane& pane, const ScreenSnapshot& screen, bool eight_colours = false) {
  const std::string difference =
      RowsDifference(pane.Cells(), 0, screen, eight_colours ? PanePalette::kAnsiEight : pane.palette());
  if (!difference.empty()) return difference;
  const std::string cursor = pane.Query("#{cursor_flag} #{cursor_x} #{cursor_y}");
  const std::string expected = screen.cursor_visible ? "1 " + std::to_string(screen.cursor_column - 1) + " " +
                                                           std::to_string(screen.cursor_row - 1)
                                                     : "0";
  if (screen.cursor_visible ? cursor != expected : cursor.rfind("0 ", 0) != 0) {
    return "cursor " + cursor + " instead of " + expected;
  }
  return "";
}

// Waits (bounded) until the pane shows `screen`; the difference that stayed, if any.
inline std::string WaitForScreen(const TmuxPane& pane, const ScreenSnapshot& screen, bool eight_colours = false,
                                 int timeout_ms = 5000) {
  std::string difference;
  pane.WaitFor(
      [&](const std::string&) {
        difference = PaneDifference(pane, screen, eight_colours);
        return difference.empty();
      },
      timeout_ms);
  return difference;
}

// A key as tmux is told to press it, and as the PC gives it.
struct PressedKey {
  std::string tmux;  // a tmux key name, or text typed literally when `typed`
  bool typed;
  KeyEvent pc;
};

inline PressedKey Named(const std::string& name, KeyEvent pc) { return PressedKey{name, false, pc}; }
inline PressedKey Typed(char c) { return PressedKey{std::string(1, c), true, CharKey(static_cast<uint8_t>(c))}; }
// A character typed as UTF-8, and its code page 437 byte.
inline PressedKey TypedUtf8(const std::string& utf8, uint8_t cp437) { return PressedKey{utf8, true, CharKey(cp437)}; }

// The PC's keys of a walk, for the scripted host.
inline std::vector<KeyEvent> PcKeys(const std::vector<PressedKey>& walk) {
  std::vector<KeyEvent> keys;
  for (const PressedKey& key : walk) keys.push_back(key.pc);
  return keys;
}

// Presses the keys of `walk` one by one, each once the pane shows the screen the scripted host
// had before it (`screens[k]`). Empty when every screen showed; else the first difference and
// the key it came before.
inline std::string WalkThePane(const TmuxPane& pane, const std::vector<PressedKey>& walk,
                               const std::vector<ScreenSnapshot>& screens, bool eight_colours = false) {
  for (size_t k = 0; k < walk.size() && k < screens.size(); ++k) {
    const std::string difference = WaitForScreen(pane, screens[k], eight_colours);
    if (!difference.empty()) return "before key " + std::to_string(k) + " (" + walk[k].tmux + "): " + difference;
    if (walk[k].typed) {
      pane.Type(walk[k].tmux);
    } else {
      pane.Press(walk[k].tmux);
    }
  }
  return "";
}

// A copy of a real database in `dir`, writable, so that a test can damage it.
inline std::string CopyDatabase(const std::string& relative, const TempDir& dir, const std::string& base) {
  namespace fs = std::filesystem;
  const std::string from = TestDataPath(relative);
  for (const char* extension : {".mst", ".xrf"}) {
    const fs::path target = dir.File(base + extension);
    fs::copy_file(from + extension, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  }
  return dir.File(base);
}

// The shell's own view of its terminal's modes, to compare before and after a run.
inline const char* kSaveModes = "stty -a > modes-before";
inline const char* kCompareModes = "stty -a | cmp -s - modes-before && echo modes-same || echo modes-changed";

// The terminal is the shell's again: the normal screen, a visible cursor. `pane_note` says
// which run it was.
inline void ExpectTerminalGivenBack(const TmuxPane& pane, const std::string& pane_note) {
  EXPECT_EQ(pane.Query("#{alternate_on}"), "0") << pane_note << ": still on the alternate screen";
  EXPECT_EQ(pane.Query("#{cursor_flag}"), "1") << pane_note << ": the cursor is hidden";
  EXPECT_EQ(pane.Query("#{keypad_cursor_flag}"), "0") << pane_note << ": cursor keys left in application mode";
}

// zempo on `database` in an xterm-256color pane, walked key by key against the screens the
// same keys give on the scripted host; the walk ends the program with 0, and the terminal is
// the shell's again.
inline void ExpectEveryScreenOfTheWalk(const std::string& database, const std::vector<PressedKey>& walk) {
  TempDir dir;
  const ScriptedRun expected = RunOnScriptedHost(dir.path(), {database}, PcKeys(walk));
  ASSERT_EQ(expected.exit_code, 0);
  ASSERT_EQ(expected.screens.size(), walk.size() + 1);
  TmuxPane pane("xterm-256color");
  pane.Command("cd " + Quote(dir.path()) + " && echo the-shell-before");
  ASSERT_TRUE(pane.WaitForText("the-shell-before"));
  pane.Command(ZempoCommand(dir.path(), {database}) + "; echo \"exit\"\"=$?\"");
  ASSERT_EQ(WalkThePane(pane, walk, expected.screens), "");
  ASSERT_TRUE(pane.WaitForText("exit=0")) << pane.Screen();
  ExpectTerminalGivenBack(pane, "xterm-256color");
}

}  // namespace tmux_test
