// The screen's code page: what typed characters become, and which direct writes show through
// the code page (the input fields' user text) and which keep the PC's glyphs (everything else).
#include "charset/screen_code_page.h"

#include <gtest/gtest.h>

#include "platform/cell_text.h"
#include "screen/screen_cell.h"

namespace {

class ScreenCodePageTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetScreenCodePage(); }
};

TEST_F(ScreenCodePageTest, TypedCharactersGiveTheChosenCodePagesByte) {
  struct Case {
    const char* code_page;
    char32_t typed;
    int byte;
  } cases[] = {
      {"cp437", U'é', 0x82},   {"latin1", U'é', 0xE9},     {"latin1", U'ã', 0xE3},
      {"cp852", U'ć', 0x86},   {"windows-1252", U'€', 0x80}, {"latin1", U'☺', 0x01},
      {"latin1", U'A', 'A'},   {"utf-8", U'é', 0x82},       {"cp437", U'ã', -1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ChooseScreenCodePage(c.code_page), nullptr) << c.code_page;
    EXPECT_EQ(TypedByteFromUnicode(c.typed), c.byte) << c.code_page << " U+" << std::hex << uint32_t{c.typed};
  }
}

TEST_F(ScreenCodePageTest, OnlyUserTextShowsThroughTheCodePage) {
  static ScreenImage image;
  ASSERT_EQ(ChooseScreenCodePage("latin1"), nullptr);
  EXPECT_TRUE(CharacterLayerOn());
  PutCell(&image, 3, 4, 0xE3, 0x07);  // the system's own byte: π
  {
    const UserTextWrites user_text;
    PutCell(&image, 3, 5, 0xE3, 0x07);  // typed: ã
    PutCell(&image, 3, 6, 'a', 0x07);
  }
  EXPECT_EQ(LookOfCell(image, 3, 4).kind, CellLook::kByteGlyph);
  const CellLook typed = LookOfCell(image, 3, 5);
  EXPECT_EQ(typed.kind, CellLook::kText);
  EXPECT_EQ(uint32_t{typed.points[0]}, 0xE3u);
  EXPECT_EQ(LookOfCell(image, 3, 6).kind, CellLook::kByteGlyph);
  // A later write of the system's own over the cell takes the letter away again.
  PutCell(&image, 3, 5, 0xE3, 0x07);
  EXPECT_EQ(LookOfCell(image, 3, 5).kind, CellLook::kByteGlyph);
  // Code page 437 is the screen's own: no layer at all.
  ASSERT_EQ(ChooseScreenCodePage("CP437"), nullptr);
  EXPECT_FALSE(CharacterLayerOn());
}

TEST_F(ScreenCodePageTest, AWideCharacterCutInHalfShowsItsBytes) {
  static ScreenImage image;
  ASSERT_EQ(ChooseScreenCodePage("utf-8"), nullptr);
  image.text[CellIndex(2, 10)] = CellText{{0x4E2D, 0, 0, 0}};
  image.text[CellIndex(2, 11)] = CellText{{kWideRightHalf, 0, 0, 0}};
  EXPECT_EQ(LookOfCell(image, 2, 10).kind, CellLook::kWideText);
  EXPECT_EQ(LookOfCell(image, 2, 11).kind, CellLook::kCovered);
  PutCell(&image, 2, 11, 0xB3, 0x07);  // a frame over its right half
  EXPECT_EQ(LookOfCell(image, 2, 10).kind, CellLook::kByteGlyph);
  EXPECT_EQ(LookOfCell(image, 2, 11).kind, CellLook::kByteGlyph);
  image.text[CellIndex(2, 80)] = CellText{{0x4E2D, 0, 0, 0}};  // no room for its right half
  EXPECT_EQ(LookOfCell(image, 2, 80).kind, CellLook::kByteGlyph);
}

}  // namespace
