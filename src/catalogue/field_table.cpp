#include "catalogue/field_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kDesktopNameColumns = 30;
constexpr size_t kDesktopSubfieldColumns = 20;
constexpr size_t kMostFields = 20000;
constexpr size_t kMostSubfieldNames = 64;

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A whole decimal number of at most six digits (tags run to 99999 in some tables), or -1.
int32_t SmallNumber(std::string_view s) {
  s = TrimBlanks(s);
  if (s.empty() || s.size() > 6) return -1;
  int32_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The lines of `text`, without their line ends.
template <class Each>
void ForEachLine(std::string_view text, Each each) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

void AddField(FieldDefinitions* table, FieldDefinition field) {
  if (table->fields.size() < kMostFields) table->fields.push_back(std::move(field));
}

// The first line that is not empty decides: "|" between its columns is the web form.
bool LooksWeb(std::string_view text) {
  bool web = false;
  bool decided = false;
  ForEachLine(text, [&](std::string_view line) {
    if (decided || TrimBlanks(line).empty()) return;
    decided = true;
    web = line.find('|') != std::string_view::npos;
  });
  return web;
}

void ParseWeb(std::string_view text, FieldDefinitions* table) {
  table->form = FieldTableForm::kWeb;
  FieldDefinition* last = nullptr;
  ForEachLine(text, [&](std::string_view line) {
    std::string_view columns[6];
    size_t n = 0;
    std::string_view rest = line;
    while (n < 6) {
      const size_t bar = rest.find('|');
      columns[n++] = rest.substr(0, bar);
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
    if (n < 3) return;
    const std::string_view type = TrimBlanks(columns[0]);
    if (type == "S") {
      if (last == nullptr || n < 6 || last->subfield_names.size() >= kMostSubfieldNames) return;
      const std::string_view code = TrimBlanks(columns[5]);
      if (code.size() != 1) return;
      last->subfield_names.push_back(SubfieldName{code[0], std::string(TrimBlanks(columns[2]))});
      return;
    }
    last = nullptr;
    const int32_t tag = SmallNumber(columns[1]);
    if (tag < 0 || type.empty() || type == "H" || type == "LDR") return;
    FieldDefinition field;
    field.tag = tag;
    field.name = std::string(TrimBlanks(columns[2]));
    if (n >= 5) field.repeatable = TrimBlanks(columns[4]) == "1";
    if (n >= 6) field.subfields = std::string(TrimBlanks(columns[5]));
    AddField(table, std::move(field));
    if (table->fields.size() < kMostFields) last = &table->fields.back();
  });
}

void ParseDesktop(std::string_view text, FieldDefinitions* table) {
  table->form = FieldTableForm::kDesktop;
  // The header runs to the line "***"; a table without one is all field lines.
  bool in_header = false;
  ForEachLine(text, [&](std::string_view line) {
    if (TrimBlanks(line) == "***") in_header = true;
  });
  ForEachLine(text, [&](std::string_view line) {
    if (in_header) {
      if (TrimBlanks(line) == "***") {
        in_header = false;
      } else if (line.size() >= 2 && (line[0] == 'F' || line[0] == 'f') && line[1] == ':') {
        std::string_view names = line.substr(2);
        while (!(names = TrimBlanks(names)).empty() && table->print_formats.size() < 64) {
          const size_t blank = names.find_first_of(" \t");
          table->print_formats.emplace_back(names.substr(0, blank));
          if (blank == std::string_view::npos) break;
          names.remove_prefix(blank);
        }
      }
      return;
    }
    // The last four numbers (tag, length, type, repeatable) from the end; the two columns of
    // text before them stand where the columns say, but never past the tag.
    std::string_view numbers = TrimBlanks(line);
    int32_t values[4];
    size_t tag_at = 0;
    for (int k = 3; k >= 0; --k) {
      const size_t blank = numbers.find_last_of(" \t");
      const std::string_view token = blank == std::string_view::npos ? numbers : numbers.substr(blank + 1);
      values[k] = SmallNumber(token);
      if (values[k] < 0) return;
      if (k == 0) {
        tag_at = static_cast<size_t>(token.data() - line.data());
        break;
      }
      if (blank == std::string_view::npos) return;
      numbers = TrimBlanks(numbers.substr(0, blank));
    }
    FieldDefinition field;
    field.tag = values[0];
    const std::string_view text_part = line.substr(0, tag_at);
    field.name = std::string(TrimBlanks(text_part.substr(0, std::min(kDesktopNameColumns, text_part.size()))));
    if (text_part.size() > kDesktopNameColumns) {
      field.subfields = std::string(TrimBlanks(text_part.substr(kDesktopNameColumns, kDesktopSubfieldColumns)));
    }
    field.repeatable = values[3] == 1;
    if (field.name.empty()) return;
    AddField(table, std::move(field));
  });
}

}  // namespace

void ParseFieldTable(std::string_view text, FieldDefinitions* table) {
  *table = FieldDefinitions{};
  if (LooksWeb(text)) {
    ParseWeb(text, table);
  } else {
    ParseDesktop(text, table);
  }
  // By tag, the first line of each tag kept: sorted by tag and then by line.
  std::vector<std::pair<int32_t, size_t>> order;
  order.reserve(table->fields.size());
  for (size_t i = 0; i < table->fields.size(); ++i) order.emplace_back(table->fields[i].tag, i);
  std::sort(order.begin(), order.end());
  std::vector<FieldDefinition> sorted;
  sorted.reserve(order.size());
  for (const auto& [tag, line] : order) sorted.push_back(std::move(table->fields[line]));
  table->fields = std::move(sorted);
  table->fields.erase(std::unique(table->fields.begin(), table->fields.end(),
                                  [](const FieldDefinition& a, const FieldDefinition& b) { return a.tag == b.tag; }),
                      table->fields.end());
}

bool ReadFieldTable(const std::string& path, FieldDefinitions* table, std::string* problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    *problem = std::strerror(errno);
    return false;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *problem = "not a regular file";
    return false;
  }
  if (st.st_size > kLargestFieldTable) {
    ::close(fd);
    *problem = "larger than a field table can be";
    return false;
  }
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  ParseFieldTable(text, table);
  return true;
}

const FieldDefinition* FindField(const FieldDefinitions& table, int32_t tag) {
  const auto it = std::lower_bound(table.fields.begin(), table.fields.end(), tag,
                                   [](const FieldDefinition& f, int32_t t) { return f.tag < t; });
  return it != table.fields.end() && it->tag == tag ? &*it : nullptr;
}
