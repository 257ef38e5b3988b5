// Four save areas of a whole screen image each, taken from the heap at start-up and kept for
// the life of the process.
#pragma once

#include <cstdint>

#include "platform/machine.h"

constexpr int kSaveAreaCount = 4;

// Takes the four areas (false when the heap cannot give them).
bool TakeSaveAreas();
void SaveScreen(uint8_t area, ScreenImage*& target);
void RestoreScreen(uint8_t area, ScreenImage*& target);
