// The field select table (NAME.fst): how a base's index is made. One line a key source,
//   ID TECHNIQUE FORMAT
// ID the number its postings carry as their tag (0 to 65535), TECHNIQUE 0 to 8, FORMAT a format
// of the formatting language that the line's keys are taken from. Blank lines are skipped.
// The file is hostile input: its size, its lines and each line's length are bounded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kMaxSelectTableBytes = 1 << 20;
constexpr size_t kMaxSelectLines = 4096;

struct SelectLine {
  int LineNumber;  // in the file, from 1
  uint16_t Id;
  int Technique;  // 0-8: 0 a line, 1 a line and its subfields, 2 <terms>, 3 /terms/, 4 words;
                  // 5-8 the same with a prefix
  std::string Format;
};

struct SelectTable {
  std::vector<SelectLine> Lines;
  std::string From;  // the file's path, or a description
};

// False with `error` ("line 3: the technique 9 is not 0 to 8") for a text that is no select table.
bool ParseSelectTable(std::string_view text, SelectTable* table, std::string* error);
