// Four save areas of a whole screen image each, taken from the heap at start-up and kept for
// the life of the process.
#pragma once

#include <cstdint>

#include "platform/machine.h"

constexpr int kSaveAreaCount = 4;

// Takes the four areas, 1 to 4 in that order (false when the heap cannot give them). Areas
// already taken by an earlier call are kept, so a second start-up in the same process takes
// nothing more.
bool TakeSaveAreas();
// Copies the whole target image into area n, or area n into the target. An area number
// outside 1 to 4 does nothing. An area's content is undefined until the first save into it.
void SaveScreen(uint8_t area, ScreenImage*& target);
void RestoreScreen(uint8_t area, ScreenImage*& target);
