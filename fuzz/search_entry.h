// Fuzz entry: the record search's text matching. The input is a field table and a text to look
// for: one byte, the text's length (modulo 61, the dialog's 60 and none); the text; one byte,
// the number of fields (modulo 17); for each field six bytes, its position and length as the
// table holds them (little-endian, any value, as a damaged record leaves them); then the table's
// data (at most 8000 bytes). Whatever the table says, FindInRecord reads no byte outside the
// table's data and finds the first place a plain byte-by-byte comparison through the same
// folding finds: the same field and the same offset, or nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/case_fold.h"
#include "app/search.h"
#include "isis/database.h"
#include "isis/record_reader.h"

namespace fuzz {

constexpr int kSearchFieldsMost = 16;

// The first field and offset where `needle` stands, compared through `fold`, the slow way.
inline bool ReferenceFind(const DatabaseHandle& db, const uint8_t* needle, int32_t n, const FoldTable& fold,
                          int16_t* field, int32_t* offset) {
  if (n <= 0) return false;
  for (int i = 0; i < db.Fields.FieldCount; ++i) {
    const FieldEntry& e = db.Fields.Entries[i];
    if (e.Position < 1 || e.Position > kFieldDataSize) continue;
    const int32_t held = std::min<int32_t>(e.Length, kFieldDataSize + 1 - e.Position);
    for (int32_t at = 0; at + n <= held; ++at) {
      int32_t k = 0;
      while (k < n && fold.to[db.Fields.Data[e.Position - 1 + at + k]] == fold.to[needle[k]]) ++k;
      if (k == n) {
        *field = static_cast<int16_t>(i + 1);
        *offset = at;
        return true;
      }
    }
  }
  return false;
}

inline std::string FuzzSearch(const uint8_t* data, size_t size) {
  static DatabaseHandle db;  // 20 KiB: no stack of a fuzzer's thread is asked for that
  size_t at = 0;
  const auto take = [&](size_t n) {
    const uint8_t* p = data + at;
    at += std::min(n, size - at);
    return p;
  };
  const int32_t n = at < size ? *take(1) % (kSearchTextLimit + 1) : 0;
  ShortText text;
  const int32_t typed = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(n), size - at));
  std::memcpy(text.bytes, take(static_cast<size_t>(typed)), static_cast<size_t>(typed));
  text.length = static_cast<uint8_t>(typed);
  db.Fields.FieldCount = static_cast<uint8_t>(at < size ? *take(1) % (kSearchFieldsMost + 1) : 0);
  for (int i = 0; i < db.Fields.FieldCount; ++i) {
    uint8_t b[6] = {};
    const size_t got = std::min<size_t>(6, size - at);
    std::memcpy(b, take(6), got);
    const auto word = [&](int k) { return static_cast<int16_t>(static_cast<uint16_t>(b[k] | b[k + 1] << 8)); };
    db.Fields.Entries[i] = FieldEntry{word(0), word(2), word(4)};
  }
  // The rest is the data, zeros after it, so that a run depends on its input alone.
  const size_t data_bytes = std::min<size_t>(size - at, kFieldDataSize);
  std::memcpy(db.Fields.Data, take(data_bytes), data_bytes);
  std::memset(db.Fields.Data + data_bytes, 0, kFieldDataSize - data_bytes);

  const FoldTable& fold = SearchFold();
  SearchNeedle needle;
  PrepareNeedle(text, fold, &needle);
  int16_t field = 0, want_field = 0;
  int32_t offset = -1, want_offset = -1;
  const bool found = FindInRecord(db, needle, fold, &field, &offset);
  const bool want = ReferenceFind(db, text.bytes, text.length, fold, &want_field, &want_offset);
  if (found != want) return found ? "found a text the plain comparison does not" : "missed a text the plain comparison finds";
  if (found && (field != want_field || offset != want_offset)) {
    return "found in field " + std::to_string(field) + " at " + std::to_string(offset) + ", the plain comparison in " +
           std::to_string(want_field) + " at " + std::to_string(want_offset);
  }
  return "";
}

}  // namespace fuzz
