// Framed windows with an optional shadow, drawn at once or growing from their centre.
// A window is only a drawing: nothing of what it covers is kept.
#pragma once

#include <cstdint>

#include "platform/machine.h"

// FrameStyle 1 single line, 2 double line, any other byte v a frame of v.
// ShadowKind 1 lower left, 2 lower right, anything else none; a shadow that would not fit on
// the screen is not drawn at all. The inside takes ColourTable[colour], the frame entry 7 for
// a colour below 4 and entry 17 otherwise, the shadow entry 6 (attributes only).
// With a delay above 0 the window grows from its centre, one frame per step and a pause after
// each; every edge moves one cell a step towards its place, so any rectangle, even one row
// high or crossed, opens in at most 255 steps.
void OpenWindow(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right, uint8_t frame_style,
                uint8_t shadow_kind, uint8_t colour, uint16_t delay_ms, ScreenImage*& target);
// The shadow, then the frame; the inside is not touched.
void DrawFrame(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right, uint8_t frame_style,
               uint8_t shadow_kind, uint8_t colour, ScreenImage*& target);
