// The record as a tall page of rows that the screen looks at: every row that the listing of
// the current record wrote, kept once a read (the rows the console scrolled off the top,
// then the screen it left), and the view over them. At the bottom the view is exactly the
// screen the listing left; higher up it shows the rows that scrolled away, as they were. A
// found text can be marked in the cells that show it. Nothing here allocates.
#pragma once

#include <cstdint>

#include "isis/database.h"

// ShowRecord, keeping its rows; the view starts at the bottom, with nothing marked.
void ShowAndKeepRecord(const DatabaseHandle& db);

// Rows kept for the current record (25 or more once a record has been shown).
int32_t KeptRowCount();
// The row on screen row 1, from 0 (the listing's first row, "MFN : n.").
int32_t ViewTop();
// The lowest view: the screen the listing left.
int32_t ViewBottom();
bool ViewAtBottom();
// Moves the view to `top`, held within 0 .. ViewBottom(); false when it did not move.
bool MoveView(int32_t top);

// Draws the rows of the view into the screen, the marked cells in their colour. The caller
// then draws the menu line and the status fields over it, and then DrawViewMarks.
void DrawView();
// The small signs that more lies above or below, beside the position; none at the bottom.
void DrawViewMarks();

// Marks `count` bytes of the listed text of field `field` (from 1) starting at byte `offset`
// (from 0) of its whole text, and moves the view so that the first row that holds them is in
// view. False when the listing does not show those bytes (a field's text is listed up to
// 255 bytes a group); the view then shows the group's first row and its tag is marked.
bool MarkFieldBytes(const DatabaseHandle& db, int field, int32_t offset, int32_t count);
void ClearMark();
// The marked cells: their count, and the row (from 0) and column of the first.
int MarkedCells();
int32_t MarkedRow();
int MarkedColumn();
