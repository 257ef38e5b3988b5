// The quick host (fuzz runs) takes shortcuts at start and at the end; what the program meets
// and what a run compares must be what the plain host gives.
#include "platform/scripted_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace {

struct StartScreen {
  const char* name;
  std::vector<std::string> rows;
  uint8_t attribute;
  int cursor_row;
  int cursor_column;
  uint8_t mode;
};

const std::vector<StartScreen>& StartScreens() {
  static const std::vector<StartScreen> screens = {
      {"blank", {}, 0x07, 1, 1, kColourTextMode},
      {"prompt", {"user@host:~$ ls", "db", "user@host:~$ zempo db"}, 0x07, 4, 1, kColourTextMode},
      {"other-attribute", {"user@host:~$ ls", "db", "user@host:~$ zempo db"}, 0x1E, 4, 1, kColourTextMode},
      {"other-cursor", {"user@host:~$ ls", "db", "user@host:~$ zempo db"}, 0x07, 3, 22, kColourTextMode},
      {"one-row-more", {"user@host:~$ ls", "db", "user@host:~$ zempo db", "x"}, 0x07, 4, 1, kColourTextMode},
      {"monochrome", {"A:\\>zempo"}, 0x07, 2, 1, kMonochromeMode},
      {"prompt-again", {"user@host:~$ ls", "db", "user@host:~$ zempo db"}, 0x07, 4, 1, kColourTextMode},
  };
  return screens;
}

void UseStartScreen(ScriptedHost& host, const StartScreen& screen) {
  host.SetStartScreen(screen.rows, screen.attribute, screen.cursor_row, screen.cursor_column);
  host.SetStartMode(screen.mode);
}

// One after the other, as a fuzz run starts them, each over what the last run left: the quick
// host's machine is the plain host's, byte for byte, whichever start screen came before.
TEST(QuickHost, StartsTheMachineThePlainHostStarts) {
  static Machine want, got;
  for (const StartScreen& screen : StartScreens()) {
    ScriptedHost plain;
    UseStartScreen(plain, screen);
    plain.StartMachine(want);
    std::memset(static_cast<void*>(&got), 0xA5, sizeof got);
    ScriptedHost quick = ScriptedHost::Quick({});
    UseStartScreen(quick, screen);
    quick.StartMachine(got);
    EXPECT_EQ(std::memcmp(&want.colour_page, &got.colour_page, sizeof want.colour_page), 0) << screen.name;
    EXPECT_EQ(std::memcmp(&want.mono_page, &got.mono_page, sizeof want.mono_page), 0) << screen.name;
    EXPECT_EQ(got.mode_byte, want.mode_byte) << screen.name;
    EXPECT_EQ(got.cursor_row, want.cursor_row) << screen.name;
    EXPECT_EQ(got.cursor_column, want.cursor_column) << screen.name;
    EXPECT_EQ(got.cursor_start_line, want.cursor_start_line) << screen.name;
    EXPECT_EQ(got.cursor_end_line, want.cursor_end_line) << screen.name;
  }
}

TEST(QuickHost, EndsWithTheBytesAttributesAndCursorOfTheScreen) {
  static Machine pc;
  for (const StartScreen& screen : StartScreens()) {
    ScriptedHost quick = ScriptedHost::Quick({});
    UseStartScreen(quick, screen);
    quick.StartMachine(pc);
    // Something of every cell's byte and attribute, and the cursor elsewhere.
    uint8_t* page = DisplayedPage(pc);
    for (int i = 0; i < kScreenImageBytes; ++i) page[i] = static_cast<uint8_t>(page[i] + i * 7);
    pc.cursor_row = 25;
    pc.cursor_column = 80;
    pc.cursor_start_line = 0x20;
    quick.Finish(pc, 3, false);
    const ScreenSnapshot want = TakeSnapshot(pc, false);
    const ScreenSnapshot& got = quick.final_screen();
    EXPECT_EQ(std::memcmp(want.chars, got.chars, sizeof want.chars), 0) << screen.name;
    EXPECT_EQ(std::memcmp(want.attributes, got.attributes, sizeof want.attributes), 0) << screen.name;
    EXPECT_EQ(got.cursor_row, 25) << screen.name;
    EXPECT_EQ(got.cursor_column, 80) << screen.name;
    EXPECT_FALSE(got.cursor_visible) << screen.name;
    EXPECT_TRUE(quick.finished());
    EXPECT_EQ(quick.finish_code(), 3);
  }
}

}  // namespace
