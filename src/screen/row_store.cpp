#include "screen/row_store.h"

#include <cstring>

void ClearRows(RowStore& store) {
  store.first = 0;
  store.count = 0;
  store.dropped = 0;
}

void KeepRow(RowStore& store, const uint8_t* row) {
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
}

const uint8_t* KeptRow(const RowStore& store, int32_t i) {
  if (i < 0 || i >= store.count) return nullptr;
  return store.rows[(store.first + i) % kRowStoreRows];
}
