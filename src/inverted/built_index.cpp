#include "inverted/built_index.h"

#include "inverted/dictionary.h"

size_t BuiltLowerBound(const BuiltIndex& index, const uint8_t* key, int length) {
  size_t low = 0, high = index.Terms.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const BuiltTerm& term = index.Terms[middle];
    if (CompareKeys(BuiltKey(index, term), term.Length, key, length) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}
