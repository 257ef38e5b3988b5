#include "rebuild/select_table.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal number at `at` (blanks before it skipped); false when none is there.
bool TakeNumber(std::string_view line, size_t* at, long* value) {
  while (*at < line.size() && IsBlank(line[*at])) ++*at;
  const size_t start = *at;
  long v = 0;
  while (*at < line.size() && line[*at] >= '0' && line[*at] <= '9' && *at - start < 9) {
    v = v * 10 + (line[*at] - '0');
    ++*at;
  }
  if (*at == start) return false;
  if (*at < line.size() && !IsBlank(line[*at])) return false;
  *value = v;
  return true;
}

}  // namespace

bool ParseSelectTable(std::string_view text, SelectTable* table, std::string* error) {
  table->Lines.clear();
  if (text.size() > kMaxSelectTableBytes) {
    *error = "a select table of more than 1 MiB";
    return false;
  }
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\x1a')) line.remove_suffix(1);
    size_t at = 0;
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    long id = 0, technique = 0;
    if (!TakeNumber(line, &at, &id)) {
      *error = where + "no field number at its start";
      return false;
    }
    if (id > 65535) {
      *error = where + "the number " + std::to_string(id) + " is past 65535";
      return false;
    }
    if (!TakeNumber(line, &at, &technique)) {
      *error = where + "no technique after the field number";
      return false;
    }
    if (technique > 8) {
      *error = where + "the technique " + std::to_string(technique) + " is not 0 to 8";
      return false;
    }
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (table->Lines.size() >= kMaxSelectLines) {
      *error = where + "more than 4096 lines";
      return false;
    }
    table->Lines.push_back({number, static_cast<uint16_t>(id), static_cast<int>(technique), std::string(line.substr(at))});
  }
  return true;
}
