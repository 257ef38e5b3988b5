// The rows a listing wrote, in order: what the console scrolled off the top, then the screen
// it left. A fixed ring of rows, taken once for the whole run: filling and reading it never
// allocates. A listing taller than the ring keeps its last kRowStoreRows rows.
//
// The size holds any record listing whole: a listing writes a row for each line feed among the
// bytes it shows (at most the field table's 8000), and besides those at most 8 a line group
// (four lines, each ended and each wrapping at most once) for at most 200 groups, the MFN line
// and the empty row after the last line: under 10,402 rows.
#pragma once

#include <cstdint>

#include "platform/machine.h"

constexpr int kRowStoreRows = 10496;

struct RowStore {
  uint8_t rows[kRowStoreRows][kRowBytes];
  // The character layer's rows beside them, only with a code page other than 437: taken from
  // the heap the first time such a row is kept, and kept for the process.
  CellText (*text)[kScreenColumns] = nullptr;
  int32_t first;    // ring index of the oldest row kept
  int32_t count;    // rows kept, at most kRowStoreRows
  int64_t dropped;  // rows written before the oldest kept one
};

void ClearRows(RowStore& store);
// Copies one row of 160 bytes (character, attribute, ...) in after the last.
void KeepRow(RowStore& store, const uint8_t* row);
// The same with the row's character layer (80 cells), when the layer is on.
void KeepRow(RowStore& store, const uint8_t* row, const CellText* text);
// The character layer of kept row i, or nullptr (no layer, or outside 0 .. count-1).
const CellText* KeptRowText(const RowStore& store, int32_t i);
// Row i of those kept, from 0 (the oldest); nullptr outside 0 .. count-1.
const uint8_t* KeptRow(const RowStore& store, int32_t i);
