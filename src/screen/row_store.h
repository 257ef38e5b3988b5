// The rows a listing wrote, in order: what the console scrolled off the top, then the screen
// it left. A fixed ring of rows, taken once for the whole run: filling and reading it never
// allocates. A listing taller than the ring keeps its last kRowStoreRows rows.
#pragma once

#include <cstdint>

#include "platform/machine.h"

constexpr int kRowStoreRows = 8192;

struct RowStore {
  uint8_t rows[kRowStoreRows][kRowBytes];
  int32_t first;    // ring index of the oldest row kept
  int32_t count;    // rows kept, at most kRowStoreRows
  int64_t dropped;  // rows written before the oldest kept one
};

void ClearRows(RowStore& store);
// Copies one row of 160 bytes (character, attribute, ...) in after the last.
void KeepRow(RowStore& store, const uint8_t* row);
// Row i of those kept, from 0 (the oldest); nullptr outside 0 .. count-1.
const uint8_t* KeptRow(const RowStore& store, int32_t i);
