// The screen store: a saved screen comes back byte for byte, areas are kept apart and last as
// long as the process, and the cursor is no part of a saved screen.
#include "screen/screen_store.h"

#include <cstring>

#include "screen/screen_fixture.h"
#include "screen/windows.h"

namespace {

class ScreenStoreTest : public ScreenTest {
 protected:
  // Every character and every attribute byte, blinking ones included, somewhere on the screen.
  static void PaintPattern(uint8_t seed) {
    for (int i = 0; i < kScreenImageBytes; ++i) VideoBuffer->cells[i] = static_cast<uint8_t>(i * 7 + seed);
  }
  static bool ScreenIs(const uint8_t* bytes) { return std::memcmp(VideoBuffer->cells, bytes, kScreenImageBytes) == 0; }
};

TEST_F(ScreenStoreTest, RestoreGivesBackEveryByteAfterDrawingOverEverything) {
  PaintPattern(1);
  uint8_t original[kScreenImageBytes];
  std::memcpy(original, VideoBuffer->cells, sizeof original);
  int blinking = 0;
  for (int i = 1; i < kScreenImageBytes; i += 2) blinking += (original[i] & 0x80) != 0;
  ASSERT_GT(blinking, 0);

  SaveScreen(1, VideoBuffer);
  FillScreen(9, VideoBuffer);
  OpenWindow(1, 1, 25, 80, 2, 0, 7, 0, VideoBuffer);
  WriteAt(12, 30, MakeText("por cima de tudo"), 11, VideoBuffer);
  ASSERT_FALSE(ScreenIs(original));
  RestoreScreen(1, VideoBuffer);
  EXPECT_TRUE(ScreenIs(original));
}

TEST_F(ScreenStoreTest, AreasAreSeparateAndALaterSaveReplacesAnEarlierOne) {
  uint8_t screens[kSaveAreaCount + 1][kScreenImageBytes];
  for (uint8_t n = 1; n <= kSaveAreaCount; ++n) {
    PaintPattern(static_cast<uint8_t>(n * 40));
    std::memcpy(screens[n], VideoBuffer->cells, kScreenImageBytes);
    SaveScreen(n, VideoBuffer);
  }
  PaintPattern(200);
  std::memcpy(screens[2], VideoBuffer->cells, kScreenImageBytes);
  SaveScreen(2, VideoBuffer);
  for (uint8_t n : {uint8_t{3}, uint8_t{1}, uint8_t{4}, uint8_t{2}}) {
    SCOPED_TRACE(int{n});
    FillScreen(13, VideoBuffer);
    RestoreScreen(n, VideoBuffer);
    EXPECT_TRUE(ScreenIs(screens[n]));
  }
}

TEST_F(ScreenStoreTest, AreaNumbersOutsideOneToFourDoNothing) {
  PaintPattern(3);
  SaveScreen(1, VideoBuffer);
  uint8_t current[kScreenImageBytes];
  FillScreen(10, VideoBuffer);
  std::memcpy(current, VideoBuffer->cells, sizeof current);
  for (uint8_t n : {uint8_t{0}, uint8_t{5}, uint8_t{255}}) {
    SCOPED_TRACE(int{n});
    SaveScreen(n, VideoBuffer);
    RestoreScreen(n, VideoBuffer);
    EXPECT_TRUE(ScreenIs(current));
  }
  RestoreScreen(1, VideoBuffer);  // area 1 untouched by the wrong numbers
  PaintPattern(3);
  std::memcpy(current, VideoBuffer->cells, sizeof current);
  FillScreen(10, VideoBuffer);
  RestoreScreen(1, VideoBuffer);
  EXPECT_TRUE(ScreenIs(current));
}

TEST_F(ScreenStoreTest, RestoreLeavesTheCursorWhereItIs) {
  GotoCell(3, 4);
  CursorHide();
  SaveScreen(1, VideoBuffer);
  GotoCell(20, 70);
  CursorNormal();
  RestoreScreen(1, VideoBuffer);
  const ScreenSnapshot shot = Shot();
  EXPECT_EQ(shot.cursor_row, 20);
  EXPECT_EQ(shot.cursor_column, 70);
  EXPECT_TRUE(shot.cursor_visible);
}

// The program runs many times in one process; every start-up finds the areas it took before.
TEST_F(ScreenStoreTest, AreasOutliveARepeatedStartup) {
  PaintPattern(9);
  uint8_t saved[kScreenImageBytes];
  std::memcpy(saved, VideoBuffer->cells, sizeof saved);
  SaveScreen(4, VideoBuffer);
  for (int run = 0; run < 3; ++run) Start();
  EXPECT_TRUE(TakeSaveAreas());
  RestoreScreen(4, VideoBuffer);
  EXPECT_TRUE(ScreenIs(saved));
}

}  // namespace
