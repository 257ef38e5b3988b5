#include "screen/row_store.h"

#include <cstring>
#include <new>

void ClearRows(RowStore& store) {
  store.first = 0;
  store.count = 0;
  store.dropped = 0;
}

void KeepRow(RowStore& store, const uint8_t* row) { KeepRow(store, row, nullptr); }

void KeepRow(RowStore& store, const uint8_t* row, const CellText* text) {
  int32_t at;
  if (store.count < kRowStoreRows) {
    at = (store.first + store.count) % kRowStoreRows;
    ++store.count;
  } else {
    // Full: the oldest row makes room.
    at = store.first;
    store.first = (store.first + 1) % kRowStoreRows;
    ++store.dropped;
  }
  std::memcpy(store.rows[at], row, kRowBytes);
  if (text == nullptr) return;
  if (store.text == nullptr) store.text = new (std::nothrow) CellText[kRowStoreRows][kScreenColumns];
  // Without the memory the letters of that listing's far rows fall back to their bytes' glyphs.
  if (store.text != nullptr) std::memcpy(store.text[at], text, sizeof(CellText) * kScreenColumns);
}

const CellText* KeptRowText(const RowStore& store, int32_t i) {
  if (store.text == nullptr || i < 0 || i >= store.count) return nullptr;
  return store.text[(store.first + i) % kRowStoreRows];
}

const uint8_t* KeptRow(const RowStore& store, int32_t i) {
  if (i < 0 || i >= store.count) return nullptr;
  return store.rows[(store.first + i) % kRowStoreRows];
}
