// The format of a base that has none of its own: one paragraph a field, in the record's order,
// headed by the field's name from the base's field table (its tag number where the table has
// no line for it, or there is no table), then ": " and the field's text with its subfields set
// apart as heading mode sets them: the mark before the first subfield is dropped, "^a" becomes
// "; ", "^b" to "^i" ", ", any other ". "; "<key=text>" shows its key and "<key>" the key.
// Whole fields; nothing allocates once `out` has room.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/field_table.h"

// The field's text as heading mode shows it, appended to `out`.
void AppendHeadingText(const uint8_t* bytes, int32_t length, std::string* out);

// One paragraph: the name (or tag), ": ", the text, "\n". `table` may be nullptr.
void AppendDefaultParagraph(int32_t tag, const uint8_t* bytes, int32_t length, const FieldDefinitions* table,
                            std::string* out);

// Every field of a record; Field has tag, bytes and length (FormatField, for one).
template <class Field>
void AppendDefaultFormat(const Field* fields, int32_t count, const FieldDefinitions* table, std::string* out) {
  for (int32_t i = 0; i < count; ++i) {
    AppendDefaultParagraph(fields[i].tag, fields[i].bytes, fields[i].length, table, out);
  }
}
