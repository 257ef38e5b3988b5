// Both forms of the field definition table: the desktop program's fixed columns and the web
// system's "|" lines with their subfield rows, from small texts that show each rule and from
// the real tables of the test catalogues.
#include "catalogue/field_table.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

const std::string kBases = std::string(ZEMPORAL_SOURCE_DIR) + "/tests/data/bases";

TEST(FieldDefinitions, DesktopColumns) {
  FieldDefinitions table;
  ParseFieldTable("W:BIBL  \r\nF:BIBL  SER   NO    \r\nS:BIBL  \r\n***\r\n"
                  "Identifikator zapisa                              1 10 0 0\r\n"
                  "Karakteristike elektr. izvora a                   230 100 0 1\r\n"
                  "Naslov i odgovornost          abcdefghivz5kvwxy   200 50 0 0\r\n"
                  "Short line                    ab  7 5 0 1\r\n"
                  "not a field line\r\n"
                  "Duplicate of 200              a                   200 50 0 1\r\n",
                  &table);
  EXPECT_EQ(table.form, FieldTableForm::kDesktop);
  EXPECT_EQ(table.print_formats, (std::vector<std::string>{"BIBL", "SER", "NO"}));
  struct Expected {
    int32_t tag;
    const char* name;
    const char* subfields;
    bool repeatable;
  } expected[] = {
      {1, "Identifikator zapisa", "", false},
      {7, "Short line", "ab", true},
      {200, "Naslov i odgovornost", "abcdefghivz5kvwxy", false},  // the first line of a tag holds
      {230, "Karakteristike elektr. izvora", "a", true},          // the name fills its 30 columns
  };
  ASSERT_EQ(table.fields.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(table.fields[i].tag, expected[i].tag);
    EXPECT_EQ(table.fields[i].name, expected[i].name);
    EXPECT_EQ(table.fields[i].subfields, expected[i].subfields);
    EXPECT_EQ(table.fields[i].repeatable, expected[i].repeatable) << expected[i].tag;
  }
  EXPECT_EQ(FindField(table, 230)->name, "Karakteristike elektr. izvora");
  EXPECT_EQ(FindField(table, 2), nullptr);
}

TEST(FieldDefinitions, WebLinesWithSubfieldRows) {
  FieldDefinitions table;
  ParseFieldTable("LDR||Leader|0|0||||||||\n"
                  "H||General Info|0|0||||\n"
                  "F|1|Control number|0|0|||AI||20|\n"
                  "T|17|Copyr. or dep. number|0|1|12abdi||X|1|\n"
                  "S||Indicator 1|0|0|1||X||1|\n"
                  "S||Cop. or dep. number|0|1|a||X|\n"
                  "S||no code|0|0|||X|\n"
                  "M|8|Fixed-Length (08)|0|0|\n"
                  "F|x|bad tag|0|0|\n"
                  "S||orphan after a bad line|0|0|b|\n",
                  &table);
  EXPECT_EQ(table.form, FieldTableForm::kWeb);
  ASSERT_EQ(table.fields.size(), 3u);
  EXPECT_EQ(table.fields[0].tag, 1);
  EXPECT_EQ(table.fields[0].name, "Control number");
  EXPECT_FALSE(table.fields[0].repeatable);
  EXPECT_EQ(table.fields[1].tag, 8);
  const FieldDefinition* f17 = FindField(table, 17);
  ASSERT_NE(f17, nullptr);
  EXPECT_TRUE(f17->repeatable);
  EXPECT_EQ(f17->subfields, "12abdi");
  ASSERT_EQ(f17->subfield_names.size(), 2u);
  EXPECT_EQ(f17->subfield_names[0].code, '1');
  EXPECT_EQ(f17->subfield_names[0].name, "Indicator 1");
  EXPECT_EQ(f17->subfield_names[1].code, 'a');
  EXPECT_EQ(f17->subfield_names[1].name, "Cop. or dep. number");
}

TEST(FieldDefinitions, TheRealTablesOfTheTestCatalogues) {
  struct Case {
    std::string path;
    FieldTableForm form;
    size_t at_least;
    int32_t tag;
    const char* name;
  } cases[] = {
      {std::string(ZEMPORAL_TESTDATA_DIR) + "/biblio-isis/winisis/BIBL.FDT", FieldTableForm::kDesktop, 40, 200,
       "Naslov i odgovornost"},
      {kBases + "/marc/def/en/marc.fdt", FieldTableForm::kWeb, 80, 245, "Title statement"},
      {kBases + "/biblo/def/en/biblo.fdt", FieldTableForm::kWeb, 30, 12, "Title (A)"},
      {kBases + "/users/def/pt/users.fdt", FieldTableForm::kWeb, 5, 12, "G\xEAnero"},
  };
  for (const Case& c : cases) {
    FieldDefinitions table;
    std::string problem;
    ASSERT_TRUE(ReadFieldTable(c.path, &table, &problem)) << c.path << ": " << problem;
    EXPECT_EQ(table.form, c.form) << c.path;
    EXPECT_GE(table.fields.size(), c.at_least) << c.path;
    for (const FieldDefinition& f : table.fields) EXPECT_FALSE(f.name.empty()) << c.path << " " << f.tag;
    if (c.name != nullptr) {
      ASSERT_NE(FindField(table, c.tag), nullptr) << c.path;
      EXPECT_EQ(FindField(table, c.tag)->name, c.name) << c.path;
    }
  }
}

TEST(FieldDefinitions, FilesThatAreNoTable) {
  TempDir dir;
  FieldDefinitions table;
  std::string problem;
  EXPECT_FALSE(ReadFieldTable(dir.File("missing.fdt"), &table, &problem));
  EXPECT_FALSE(ReadFieldTable(dir.path(), &table, &problem));
  EXPECT_EQ(problem, "not a regular file");
  // Bytes of no form: an empty table, not a failure.
  ASSERT_TRUE(ReadFieldTable(dir.Write("junk.fdt", std::string("\0\xFF\n|||\n***", 9)), &table, &problem));
  EXPECT_TRUE(table.fields.empty());
}

}  // namespace
