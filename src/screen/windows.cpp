// Framed windows, their shadows and their opening from the centre. Coordinates are the
// screen's, 1-based, the rectangle's edges inclusive. Frames and shadows are not cut at the
// screen's edges by design (the callers keep them inside), but their cells go through the
// same guard as every other direct write, so nothing lands outside the screen image.
#include "screen/windows.h"

#include "screen/colours.h"
#include "screen/console.h"
#include "screen/screen_cell.h"
#include "screen/screen_writer.h"

namespace {


struct FrameCharacters {
  uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

FrameCharacters FrameFor(uint8_t style) {
  switch (style) {
    case 1: return {218, 191, 192, 217, 196, 179};
    case 2: return {201, 187, 200, 188, 205, 186};
    default: return {style, style, style, style, style, style};
  }
}

void ShadeColumns(ScreenImage* image, int first_column, int top, int bottom, uint8_t attribute) {
  for (int r = top; r <= bottom; ++r) {
    PutAttribute(image, r, first_column, attribute);
    PutAttribute(image, r, first_column + 1, attribute);
  }
}

void ShadeRows(ScreenImage* image, int first_row, int left, int right, uint8_t attribute) {
  for (int c = left; c <= right; ++c) {
    PutAttribute(image, first_row, c, attribute);
    PutAttribute(image, first_row + 1, c, attribute);
  }
}

// Attributes only: what lies beneath stays readable in the shadow's colour.
void DrawShadow(int top, int left, int bottom, int right, uint8_t kind, ScreenImage* image) {
  const uint8_t attribute = ColourAttribute(colour::kShadow);
  if (kind == 1 && bottom < 24 && left > 2) {
    ShadeColumns(image, left - 2, top + 1, bottom + 2, attribute);
    ShadeRows(image, bottom + 1, left, right - 1, attribute);
  } else if (kind == 2 && right < 79 && bottom < 24) {
    ShadeColumns(image, right + 1, top + 1, bottom + 2, attribute);
    ShadeRows(image, bottom + 1, left + 1, right + 2, attribute);
  }
}

// One step of an edge towards where it ends. A sound window only ever moves its edges
// outwards; stepping towards the target also ends the opening of a crossed rectangle.
uint8_t StepTowards(uint8_t edge, uint8_t target) {
  if (edge < target) return static_cast<uint8_t>(edge + 1);
  if (edge > target) return static_cast<uint8_t>(edge - 1);
  return edge;
}

}  // namespace

void DrawFrame(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right, uint8_t frame_style,
               uint8_t shadow_kind, uint8_t colour, ScreenImage*& target) {
  DrawShadow(top, left, bottom, right, shadow_kind, target);
  const FrameCharacters frame = FrameFor(frame_style);
  const uint8_t attribute = ColourAttribute(colour < 4 ? colour::kFrame : colour::kBrightFrame);
  if (top != bottom && left != right) {
    PutCharacter(target, top, left, frame.top_left);
    PutCharacter(target, top, right, frame.top_right);
    PutCharacter(target, bottom, right, frame.bottom_right);
    PutCharacter(target, bottom, left, frame.bottom_left);
  }
  // A window one row or one column wide keeps whatever its end cells held, in the frame's colour.
  PutAttribute(target, top, left, attribute);
  PutAttribute(target, top, right, attribute);
  PutAttribute(target, bottom, right, attribute);
  PutAttribute(target, bottom, left, attribute);
  for (int r = top + 1; r <= bottom - 1; ++r) {
    PutCell(target, r, left, frame.vertical, attribute);
    PutCell(target, r, right, frame.vertical, attribute);
  }
  for (int c = left + 1; c <= right - 1; ++c) {
    PutCell(target, top, c, frame.horizontal, attribute);
    PutCell(target, bottom, c, frame.horizontal, attribute);
  }
}

void OpenWindow(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right, uint8_t frame_style,
                uint8_t shadow_kind, uint8_t colour, uint16_t delay_ms, ScreenImage*& target) {
  if (delay_ms > 0 && ConsoleShowsMotion()) {
    // The centre leans to the top and the left, so the bottom and right edges go furthest.
    uint8_t t = static_cast<uint8_t>((top + bottom - 1) / 2);
    uint8_t l = static_cast<uint8_t>((left + right - 1) / 2);
    uint8_t b = t;
    uint8_t r = l;
    do {
      t = StepTowards(t, top);
      b = StepTowards(b, bottom);
      l = StepTowards(l, left);
      r = StepTowards(r, right);
      DrawFrame(t, l, b, r, frame_style, 0, colour, target);
      ConsolePause(delay_ms);
      FillRect(t, l, b, r, colour, ' ', target);
    } while (t != top || b != bottom || l != left || r != right);
  } else {
    FillRect(top, left, bottom, right, colour, ' ', target);
  }
  DrawFrame(top, left, bottom, right, frame_style, shadow_kind, colour, target);
}
