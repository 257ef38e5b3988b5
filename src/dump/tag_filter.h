// --tags: the fields to keep, as a list of tags and ranges ("245,260,700-799"), looked up by a
// table of one byte a possible tag, filled once. Applied to the whole fields (jsonl, iso2709)
// and to the browser's field table (the listing), in place, before a record is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "isis/whole_record.h"
#include "isis/database.h"

struct TagFilter {
  std::vector<uint8_t> keep;  // indexed by tag + 32768; empty: every field is kept
};

// Tags are 0 to 32767, a range "N-M" with N ≤ M; items apart by commas. On a wrong list,
// false and `problem` says what is wrong.
bool ParseTagList(std::string_view list, TagFilter* filter, std::string* problem);

inline bool KeepsTag(const TagFilter& filter, int16_t tag) {
  return filter.keep.empty() || filter.keep[static_cast<size_t>(tag + 32768)] != 0;
}

void KeepTags(const TagFilter& filter, WholeRecord* record);
// The field table the listing is drawn from; neighbours that are then of one tag share a line
// group, as they would in a record that held only those fields.
void KeepTags(const TagFilter& filter, DatabaseHandle* db);
