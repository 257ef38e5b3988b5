// A base's field definition table (FDT): what each tag is called, its subfields, whether it
// repeats. Two forms are read:
//   - the desktop program's fixed columns, after header lines ("W:", "F:", "S:") and "***":
//     the name in columns 1-30, the subfields (or pattern) in 31-50, then the tag, the longest
//     length, the type (0 to 3) and 1 for a repeatable field, apart by blanks;
//   - the web system's lines of "|"-separated columns: the row type (F or T a field, T with its
//     subfields' rows S after it; M a fixed-length field; H a heading and LDR the leader, with no
//     tag), the tag, the name, the main-entry flag, 1 for repeatable, the subfields' codes, and
//     more of the data-entry form's own after them.
// A table is outside input: bounded in size, lines that are neither form are passed over, never
// a failure of the whole table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SubfieldName {
  char code;
  std::string name;
};

struct FieldDefinition {
  int32_t tag = 0;
  std::string name;       // bytes as the table holds them, in the base's code page
  std::string subfields;  // the codes, as listed ("abz"; the web form's "12a" for indicators too)
  bool repeatable = false;
  std::vector<SubfieldName> subfield_names;  // the web form's S rows
};

enum class FieldTableForm : uint8_t { kDesktop, kWeb };

struct FieldDefinitions {
  FieldTableForm form = FieldTableForm::kDesktop;
  std::vector<FieldDefinition> fields;  // by tag, each tag once (the first line that names it)
  std::vector<std::string> print_formats;  // the desktop form's "F:" line: names of its .pft files
};

// The most of a table read: larger files are refused.
constexpr int64_t kLargestFieldTable = int64_t{4} << 20;

// Reads either form from its text. Always gives a table (possibly empty).
void ParseFieldTable(std::string_view text, FieldDefinitions* table);

// Reads the file at `path` (a regular file of at most kLargestFieldTable bytes). False, with why
// in `problem`, when it cannot be read.
bool ReadFieldTable(const std::string& path, FieldDefinitions* table, std::string* problem);

// The definition of `tag`, or nullptr.
const FieldDefinition* FindField(const FieldDefinitions& table, int32_t tag);
