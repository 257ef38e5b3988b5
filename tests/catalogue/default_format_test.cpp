// The default format: heading mode's separators as a table of cases, and a record with and
// without a field table.
#include "catalogue/default_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Heading(const std::string& text) {
  std::string out;
  AppendHeadingText(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()), &out);
  return out;
}

TEST(DefaultFormat, HeadingModeSeparators) {
  struct Case {
    const char* field;
    const char* shown;
  } cases[] = {
      {"plain text", "plain text"},
      {"^aLegrand^bMichel", "Legrand, Michel"},
      {"Title^aone^btwo^ithree^jfour^zfive^1six", "Title; one, two, three. four. five. six"},
      {"^A^BUpper", "Upper"},  // leading marks dropped, codes in any case
      {"a^Bb", "a, b"},
      {"end mark^", "end mark"},
      {"<100=Cien> and <key>", "100 and key"},
      {"unclosed <angle", "unclosed <angle"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Heading(c.field), c.shown) << c.field;
}

struct Field {
  int32_t tag;
  const uint8_t* bytes;
  int32_t length;
};

TEST(DefaultFormat, NamesFromTheTableElseTags) {
  FieldDefinitions table;
  ParseFieldTable("F|245|Title|0|0|ab|\nF|100|Author|0|0|\n", &table);
  const std::string title = "^aA title^bsub", author = "Legrand, Michel", other = "x";
  const Field fields[] = {{100, reinterpret_cast<const uint8_t*>(author.data()), static_cast<int32_t>(author.size())},
                          {245, reinterpret_cast<const uint8_t*>(title.data()), static_cast<int32_t>(title.size())},
                          {999, reinterpret_cast<const uint8_t*>(other.data()), 1}};
  std::string out;
  AppendDefaultFormat(fields, 3, &table, &out);
  EXPECT_EQ(out, "Author: Legrand, Michel\nTitle: A title, sub\n999: x\n");
  out.clear();
  AppendDefaultFormat(fields, 3, static_cast<const FieldDefinitions*>(nullptr), &out);
  EXPECT_EQ(out, "100: Legrand, Michel\n245: A title, sub\n999: x\n");
}

}  // namespace
