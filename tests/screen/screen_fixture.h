// Shared pieces of the screen tests: a machine started on the scripted host with the console,
// the built-in colours and the screen writer ready, and ways to see which cells changed.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "platform/scripted_host.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/screen_writer.h"
#include "support/module_startup.h"

using Cell = std::pair<int, int>;  // row, column
using CellSet = std::set<Cell>;

// Every cell whose character or attribute differs between two screens.
inline CellSet ChangedCells(const ScreenSnapshot& before, const ScreenSnapshot& after) {
  CellSet changed;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      if (before.Char(r, c) != after.Char(r, c) || before.Attribute(r, c) != after.Attribute(r, c)) {
        changed.insert({r, c});
      }
    }
  }
  return changed;
}

// The cells of a rectangle, corners inclusive.
inline CellSet RectCells(int top, int left, int bottom, int right) {
  CellSet cells;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) cells.insert({r, c});
  }
  return cells;
}

inline CellSet Union(CellSet a, const CellSet& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// 25 rows of text that no drawing of the tests produces, so every write shows.
inline std::vector<std::string> LetterRows() {
  std::vector<std::string> rows;
  for (int r = 0; r < kScreenRows; ++r) {
    std::string row;
    for (int c = 0; c < kScreenColumns; ++c) row += static_cast<char>('a' + (r + c) % 26);
    rows.push_back(row);
  }
  return rows;
}

// A screen image with guard bytes on both sides: a write outside the image shows in them.
struct GuardedImage {
  uint8_t before[kScreenImageBytes];
  ScreenImage image;
  uint8_t after[kScreenImageBytes];

  static constexpr uint8_t kGuard = 0xA5;
  GuardedImage() {
    std::memset(before, kGuard, sizeof before);
    std::memset(after, kGuard, sizeof after);
    std::memset(image.cells, 0, sizeof image.cells);
  }
  bool GuardsIntact() const {
    for (int i = 0; i < kScreenImageBytes; ++i) {
      if (before[i] != kGuard || after[i] != kGuard) return false;
    }
    return true;
  }
};

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.SetStartScreen(LetterRows(), 0x07, 12, 40);
    Start();
  }
  // Starts the machine anew from what the host was told; tests that change the start screen
  // or mode call it again.
  void Start() {
    StartDrawingModules(host_);
  }
  ScreenSnapshot Shot() const { return TakeSnapshot(Pc()); }

  ScriptedHost host_;
};
