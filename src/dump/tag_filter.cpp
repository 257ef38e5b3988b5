#include "dump/tag_filter.h"

#include "platform/halt.h"

#include <algorithm>
#include <charconv>

namespace {

bool ParseTag(std::string_view text, int* tag) {
  if (text.empty() || text.size() > 5) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *tag);
  return error == std::errc() && end == text.data() + text.size() && *tag >= 0 && *tag <= 32767;
}

}  // namespace

bool ParseTagList(std::string_view list, TagFilter* filter, std::string* problem) {
  filter->keep.assign(65536, 0);
  size_t at = 0;
  for (;;) {
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string_view item = list.substr(at, comma - at);
    const size_t dash = item.find('-');
    int low = 0, high = 0;
    const bool ok = dash == std::string_view::npos
                        ? ParseTag(item, &low) && ParseTag(item, &high)
                        : ParseTag(item.substr(0, dash), &low) && ParseTag(item.substr(dash + 1), &high) && low <= high;
    if (!ok) {
      // Appended, not "'" + a temporary: GCC 12 at -O3 warns falsely (-Wrestrict) on that form.
      *problem = std::string(1, '\'');
      *problem += PrintableExcerpt(std::string(item));
      *problem += "' is no tag from 0 to 32767 nor a range of them like 700-799";
      filter->keep.clear();
      return false;
    }
    for (int tag = low; tag <= high; ++tag) filter->keep[static_cast<size_t>(tag + 32768)] = 1;
    if (comma == list.size()) return true;
    at = comma + 1;
  }
}

void KeepTags(const TagFilter& filter, WholeRecord* record) {
  if (filter.keep.empty()) return;
  WholeFieldList& fields = record->fields;
  fields.erase(std::remove_if(fields.begin(), fields.end(), [&](const WholeField& field) { return !KeepsTag(filter, field.tag); }),
               fields.end());
}

void KeepTags(const TagFilter& filter, DatabaseHandle* db) {
  if (filter.keep.empty()) return;
  FieldTable& table = db->Fields;
  int kept = 0;
  for (int i = 0; i < table.FieldCount; ++i) {
    if (KeepsTag(filter, table.Entries[i].Tag)) table.Entries[kept++] = table.Entries[i];
  }
  for (int i = kept; i < table.FieldCount; ++i) table.Entries[i] = FieldEntry{};
  table.FieldCount = static_cast<uint8_t>(kept);
}
