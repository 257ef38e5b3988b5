// The input field driven by key scripts on the scripted host: for each script the result code,
// the text handed back, the whole screen afterwards, the cursor's place and the bells.
#include "editor/input_field.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/halt.h"
#include "platform/machine.h"
#include "platform/scripted_host.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/screen_writer.h"
#include "support/module_startup.h"

namespace {

using Script = std::vector<KeyEvent>;

Script Keys(std::initializer_list<Script> parts) {
  Script keys;
  for (const Script& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}
Script Typed(std::string_view text) { return TypedKeys(text); }
Script Times(int n, const Script& keys) {
  Script out;
  for (int i = 0; i < n; ++i) out.insert(out.end(), keys.begin(), keys.end());
  return out;
}

const Script kEnter{CharKey(key::kEnter)}, kEsc{CharKey(key::kEsc)}, kTab{CharKey(key::kTab)}, kBackspace{CharKey(key::kBackspace)};
const Script kCtrlE{CharKey(5)};
const Script kF1{ScanKey(scan::kF1)}, kF2{ScanKey(scan::kF2)}, kF6{ScanKey(scan::kF6)};
const Script kLeft{ScanKey(scan::kLeft)}, kRight{ScanKey(scan::kRight)};
const Script kHome{ScanKey(scan::kHome)}, kEnd{ScanKey(scan::kEnd)};
const Script kUp{ScanKey(scan::kUp)}, kDown{ScanKey(scan::kDown)}, kPgDn{ScanKey(scan::kPgDn)};
const Script kIns{ScanKey(scan::kIns)}, kDel{ScanKey(scan::kDel)};
const Script kCtrlLeft{ScanKey(scan::kCtrlLeft)}, kCtrlRight{ScanKey(scan::kCtrlRight)};

constexpr uint8_t kColour = 11;
constexpr uint8_t kFill = '_';

struct Place {
  uint8_t row;
  int16_t column;
  int16_t word_limit;
  int16_t width;
  uint8_t stop_key;
};
// The field of the MFN dialog.
constexpr Place kDialog{21, 30, 12, 12, 1};

// Text on one screen row; every other cell stays as the host started it (blank).
struct Span {
  int row;
  int column;
  std::string text;
};

struct FieldCase {
  const char* name;
  Place place;
  std::string text;
  Script keys;
  int result;
  std::string text_after;
  std::vector<Span> screen;
  int cursor_row;
  int cursor_column;
  int bells;
};

struct FieldRun {
  int result = -1;
  ShortText text;
  bool out_of_keys = false;
  size_t keys_left = 0;
  int bells = 0;
  ScreenSnapshot screen{};
};

void StartMachine(ScriptedHost& host) { StartDrawingModules(host); }

uint8_t Edit(const Place& place, ShortText& text) {
  return EditField(place.row, place.column, place.word_limit, place.width, kColour, kFill,
                   place.stop_key, text);
}

FieldRun RunField(const Place& place, const std::string& text, const Script& keys) {
  ScriptedHost host(keys);
  StartMachine(host);
  FieldRun run;
  run.text = MakeText(text);
  try {
    run.result = Edit(place, run.text);
  } catch (const ProgramExit&) {
    run.out_of_keys = true;
  }
  run.keys_left = host.keys_left();
  run.bells = host.bells();
  run.screen = TakeSnapshot(Pc());
  SetCurrentHost(nullptr);
  return run;
}

std::string Repeat(int n, char c) { return std::string(static_cast<size_t>(n), c); }

const std::string kFull = "123456789012";
const std::string k255 = Repeat(255, 'a');
// A field of 100 dots in a 200-cell field from column 1: Down goes to cell 81, Up back to 2.
const std::string kRowsEdited = "." + std::string("Y") + Repeat(78, '.') + "X" + Repeat(19, '.');

const FieldCase kCases[] = {
    {"twelfth character ends the edit", kDialog, "", Typed("123456789012"), 0, kFull,
     {{21, 30, kFull}}, 21, 41, 0},
    {"typed codes equal to terminating scan codes are stored", kDialog, "",
     Keys({Typed(";<KMQ"), kEnter}), 0, ";<KMQ", {{21, 30, ";<KMQ_______"}}, 21, 35, 0},
    {"Left on the second cell ends with 4", kDialog, "", Keys({Typed("7"), kLeft}), 4, "7",
     {{21, 30, "7___________"}}, 21, 31, 0},
    {"Left on a later cell moves and goes on", kDialog, "ab",
     Keys({kRight, kRight, kLeft, Typed("X"), kEnter}), 0, "aX", {{21, 30, "aX__________"}}, 21, 32, 0},
    {"Right at the end of a short text rings and goes on", kDialog, "ab",
     Keys({kEnd, kRight, Typed("c"), kEnter}), 0, "abc", {{21, 30, "abc_________"}}, 21, 33, 1},
    {"Right off the last cell of a full field ends with 0", kDialog, kFull, Times(12, kRight), 0,
     kFull, {{21, 30, kFull}}, 21, 41, 0},
    {"End in a full field ends with 0", kDialog, kFull, kEnd, 0, kFull, {{21, 30, kFull}}, 21, 30, 0},
    {"Down in a full field stops on the last cell", kDialog, kFull, Keys({kDown, Typed("X")}), 0,
     "12345678901X", {{21, 30, "12345678901X"}}, 21, 41, 0},
    {"Down in a short text goes to its end", kDialog, "abc", Keys({kDown, Typed("X"), kEnter}), 0,
     "abcX", {{21, 30, "abcX________"}}, 21, 34, 0},
    {"Esc gives 3 and leaves the text, the screen shows the edit", kDialog, "old",
     Keys({Typed("ne"), kEsc}), 3, "old", {{21, 30, "ned_________"}}, 21, 32, 0},
    {"F2 gives 2 and an empty text", kDialog, "abc", Keys({Typed("x"), kF2}), 2, "",
     {{21, 30, "____________"}}, 21, 31, 0},
    {"F1 gives 1", kDialog, "abc", kF1, 1, "abc", {{21, 30, "abc_________"}}, 21, 30, 0},
    {"Tab gives 4", kDialog, "abc", kTab, 4, "abc", {{21, 30, "abc_________"}}, 21, 30, 0},
    {"PgDn gives 5", kDialog, "abc", kPgDn, 5, "abc", {{21, 30, "abc_________"}}, 21, 30, 0},
    {"insert mode typing 123", kDialog, "", Keys({kIns, Typed("123"), kEnter}), 0, "123",
     {{21, 30, "123_________"}}, 21, 33, 0},
    {"insert in the middle", kDialog, "ac", Keys({kRight, kIns, Typed("b"), kEnter}), 0, "abc",
     {{21, 30, "abc_________"}}, 21, 32, 0},
    {"insert into a full field hands back only the field", kDialog, kFull,
     Keys({kIns, Typed("X"), kEnter}), 0, "X12345678901", {{21, 30, "X12345678901"}}, 21, 31, 0},
    {"a character pushed out of a full field comes back", kDialog, kFull,
     Keys({kIns, Typed("X"), kDel, kEnter}), 0, "X23456789012", {{21, 30, "X23456789012"}}, 21, 31, 0},
    {"a text longer than the field shows and hands back the field", kDialog, "abcdefghijklmnop",
     kEnter, 0, "abcdefghijkl", {{21, 30, "abcdefghijkl"}}, 21, 30, 0},
    {"width 0 ends at once with an empty text", {21, 30, 12, 0, 1}, "abc", {}, 0, "", {}, 1, 1, 0},
    {"a printable stop key is not stored", {21, 30, 12, 12, '.'}, "", Typed("12."), 6, "12",
     {{21, 30, "12__________"}}, 21, 32, 0},
    {"stop key 5 masks the text", {21, 30, 12, 12, 5}, "ab", Keys({kEnd, Typed("c"), kCtrlE}), 6,
     "abc", {{21, 30, "***_________"}}, 21, 33, 0},
    {"Ctrl-Right on the last character stays", kDialog, "ab cd",
     Keys({kEnd, kLeft, kCtrlRight, Typed("X"), kEnter}), 0, "ab cX", {{21, 30, "ab cX_______"}}, 21, 35, 0},
    {"Ctrl-Right goes to the next word", kDialog, "ab cd ef", Keys({kCtrlRight, Typed("X"), kEnter}),
     0, "ab Xd ef", {{21, 30, "ab Xd ef____"}}, 21, 34, 0},
    {"Ctrl-Right stops at the word limit", {21, 30, 3, 12, 1}, "abcdef",
     Keys({kCtrlRight, Typed("X"), kEnter}), 0, "abXdef", {{21, 30, "abXdef______"}}, 21, 33, 0},
    {"Ctrl-Left goes to the start of the word", kDialog, "ab cd", Keys({kEnd, kCtrlLeft, Typed("X"), kEnter}),
     0, "ab Xd", {{21, 30, "ab Xd_______"}}, 21, 34, 0},
    {"F6 on the first cell changes nothing", kDialog, "abc", Keys({kF6, kEnter}), 0, "abc",
     {{21, 30, "abc_________"}}, 21, 30, 0},
    {"F6 cuts from the cursor and steps back", kDialog, "abc",
     Keys({kRight, kRight, kF6, Typed("X"), kEnter}), 0, "aX", {{21, 30, "aX__________"}}, 21, 32, 0},
    {"Backspace on the first cell rings, later it deletes", kDialog, "abc",
     Keys({kBackspace, kEnd, kBackspace, kEnter}), 0, "ab", {{21, 30, "ab__________"}}, 21, 32, 1},
    {"Del after the end is silent, at the cursor it deletes", kDialog, "ab",
     Keys({kEnd, kDel, kHome, kDel, kEnter}), 0, "b", {{21, 30, "b___________"}}, 21, 30, 0},
    {"a field at column 75 wraps onto the next row, the cursor too", {10, 75, 12, 12, 1}, "",
     Keys({Typed("abcdefg"), kEnter}), 0, "abcdefg", {{10, 75, "abcdef"}, {11, 1, "g_____"}}, 11, 2, 0},
    {"a field running off the bottom row skips the cells below it", {25, 75, 12, 12, 1}, "",
     Keys({Typed("abcdefg"), kEnter}), 0, "abcdefg", {{25, 75, "abcdef"}}, 25, 80, 0},
    {"Up and Down move by a screen row", {5, 1, 200, 200, 1}, Repeat(100, '.'),
     Keys({kDown, Typed("X"), kUp, Typed("Y"), kEnter}), 0, kRowsEdited,
     {{5, 1, kRowsEdited.substr(0, 80)}, {6, 1, kRowsEdited.substr(80) + Repeat(60, '_')}, {7, 1, Repeat(40, '_')}},
     5, 3, 0},
    {"a field past column 256 keeps the cursor on its cells", {2, 75, 200, 200, 1}, Repeat(189, 'a'),
     Keys({kEnd, kEnter}), 0, Repeat(189, 'a'),
     {{2, 75, Repeat(6, 'a')}, {3, 1, Repeat(80, 'a')}, {4, 1, Repeat(80, 'a')}, {5, 1, Repeat(23, 'a') + Repeat(11, '_')}},
     5, 24, 0},
    // Inserts into 255 characters fill the 256th position and then push characters off the
    // end of the buffer for good: three inserts and three deletes leave 253.
    {"a 255-character text takes inserts at its head", {1, 1, 255, 255, 1}, k255,
     Keys({kIns, Typed("X"), kHome, Typed("Y"), kHome, Typed("Z"), kHome, kDel, kDel, kDel, kEnter}),
     0, Repeat(253, 'a'),
     {{1, 1, Repeat(80, 'a')}, {2, 1, Repeat(80, 'a')}, {3, 1, Repeat(80, 'a')}, {4, 1, Repeat(13, 'a') + "__"}},
     1, 1, 0},
    {"a 255-character text takes an insert on its last cell", {1, 1, 255, 255, 1}, k255,
     Keys({kIns, Times(4, kDown), Typed("X")}), 0, Repeat(254, 'a') + "X",
     {{1, 1, Repeat(80, 'a')}, {2, 1, Repeat(80, 'a')}, {3, 1, Repeat(80, 'a')}, {4, 1, Repeat(14, 'a') + "X"}},
     4, 15, 0},
};

// The case's words joined by "_", as test names must be.
std::string CaseName(const ::testing::TestParamInfo<FieldCase>& param) {
  std::string name;
  for (const char* p = param.param.name; *p != 0; ++p) {
    const char c = *p;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  if (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

class InputFieldCases : public ::testing::TestWithParam<FieldCase> {};

TEST_P(InputFieldCases, ResultTextScreenCursorAndBells) {
  const FieldCase& tc = GetParam();
  const FieldRun run = RunField(tc.place, tc.text, tc.keys);

  ASSERT_FALSE(run.out_of_keys) << "the edit was still waiting for a key";
  EXPECT_EQ(run.keys_left, 0u) << "the edit ended before the script did";
  EXPECT_EQ(run.result, tc.result);
  EXPECT_EQ(ToString(run.text), tc.text_after);
  EXPECT_EQ(run.bells, tc.bells);
  EXPECT_EQ(run.screen.cursor_row, tc.cursor_row);
  EXPECT_EQ(run.screen.cursor_column, tc.cursor_column);

  std::string expected[kScreenRows];
  for (std::string& row : expected) row = std::string(kScreenColumns, ' ');
  for (const Span& span : tc.screen) {
    expected[span.row - 1].replace(static_cast<size_t>(span.column - 1), span.text.size(), span.text);
    for (int k = 0; k < static_cast<int>(span.text.size()); ++k) {
      EXPECT_EQ(run.screen.Attribute(span.row, span.column + k), ColourTable[kColour])
          << "row " << span.row << ", column " << span.column + k;
    }
  }
  for (int r = 1; r <= kScreenRows; ++r) EXPECT_EQ(run.screen.Row(r), expected[r - 1]) << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(Scripts, InputFieldCases, ::testing::ValuesIn(kCases), CaseName);

TEST(InputField, EveryEditStartsInOverwriteMode) {
  ScriptedHost host(Keys({kIns, kEnter, Typed("X"), kEnter}));
  StartMachine(host);
  ShortText first = MakeText("ab");
  ASSERT_EQ(Edit(kDialog, first), 0);
  ShortText second = MakeText("ab");
  ASSERT_EQ(Edit(kDialog, second), 0);
  EXPECT_EQ(ToString(second), "Xb");
  SetCurrentHost(nullptr);
}

TEST(InputField, ShowsTheNormalCursorInBothModes) {
  ScriptedHost host(Keys({kIns}));
  StartMachine(host);
  CursorHide();
  host.RecordScreens(true);
  ShortText text = MakeText("ab");
  EXPECT_THROW(Edit(kDialog, text), ProgramExit);  // the script runs out after Ins
  ASSERT_EQ(host.screens_at_keys().size(), 2u);
  EXPECT_TRUE(host.screens_at_keys()[0].cursor_visible) << "overwrite mode";
  EXPECT_TRUE(host.screens_at_keys()[1].cursor_visible) << "insert mode";
  // The colour adapter's normal shape.
  EXPECT_EQ(Pc().cursor_start_line, 6);
  EXPECT_EQ(Pc().cursor_end_line, 7);
  SetCurrentHost(nullptr);
}

}  // namespace
