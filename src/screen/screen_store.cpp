// Four whole-screen save areas. They are taken from the heap once per process and never given
// back: the program is run many times in one test process, and every run's start-up finds the
// areas it took before.
#include "screen/screen_store.h"

#include <cstring>
#include <new>

#include "charset/screen_code_page.h"

namespace {

ScreenImage* g_areas[kSaveAreaCount + 1];  // index 0 unused

// Area n, or nullptr for a number outside 1 to 4 or before the areas were taken.
ScreenImage* Area(uint8_t area) { return area >= 1 && area <= kSaveAreaCount ? g_areas[area] : nullptr; }

}  // namespace

bool TakeSaveAreas() {
  for (int n = 1; n <= kSaveAreaCount; ++n) {
    if (g_areas[n] == nullptr) g_areas[n] = new (std::nothrow) ScreenImage();
    if (g_areas[n] == nullptr) return false;
  }
  return true;
}

void SaveScreen(uint8_t area, ScreenImage*& target) {
  ScreenImage* into = Area(area);
  if (into == nullptr || target == nullptr) return;
  std::memcpy(into->cells, target->cells, kScreenImageBytes);
  if (CharacterLayerOn()) std::memcpy(into->text, target->text, sizeof into->text);
}

void RestoreScreen(uint8_t area, ScreenImage*& target) {
  const ScreenImage* from = Area(area);
  if (from == nullptr || target == nullptr) return;
  std::memcpy(target->cells, from->cells, kScreenImageBytes);
  if (CharacterLayerOn()) std::memcpy(target->text, from->text, sizeof target->text);
}
