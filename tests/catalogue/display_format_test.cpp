// The base's own formats on its records, as text: the formats found, chosen and run through
// the interpreter, HTML as text, the default format with the field table's names.
#include "catalogue/display_format.h"

#include <gtest/gtest.h>

#include <string>

#include "isis/record_reader.h"
#include "support/temp_dir.h"

namespace {

const std::string kBases = std::string(ZEMPORAL_SOURCE_DIR) + "/tests/data/bases";

// Every record of a base through one format.
struct BaseRun {
  explicit BaseRun(const std::string& name) {
    ResetDatabaseHandle(db);
    OpenDatabase(MakeText(kBases + "/" + name + "/data/"), MakeText(name), db);
    OpenRecordWindows(db, &windows);
  }
  ~BaseRun() { CloseDatabase(db); }
  // The text of record `mfn`.
  bool Run(const DisplayFormat& format, int32_t mfn, std::string* out, FormatError* error) {
    ReadWholeRecord(mfn, false, db, windows, &record);
    FormatRecord r;
    FormatRecordOf(mfn, record, &fields, &r);
    out->clear();
    return RunDisplayFormat(format, r, true, TextCharset{}, &run, &scratch, out, error);
  }
  DatabaseHandle db{};
  RecordWindows windows;
  WholeRecord record;
  std::vector<FormatField> fields;
  FormatRun run;
  std::string scratch;
};

TEST(DisplayFormat, TheBasesOwnFormatOnEveryRecordAsText) {
  BaseDefinitions catalogue;
  std::string problem;
  LoadCatalogue(kBases + "/marc/data/marc.mst", "en", &catalogue, &problem);
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(catalogue.has_table);
  DisplayFormat format;
  ASSERT_TRUE(StartingDisplayFormat(catalogue, &format, &problem)) << problem;
  EXPECT_EQ(format.name, "marc");
  EXPECT_TRUE(format.html);
  BaseRun base("marc");
  for (int32_t mfn = 1; mfn < NextMfn(base.db); ++mfn) {
    std::string out;
    FormatError error;
    ASSERT_TRUE(base.Run(format, mfn, &out, &error)) << DescribeFormatError(error);
    EXPECT_EQ(out.find('<'), std::string::npos) << mfn << "\n" << out;
    EXPECT_EQ(out.rfind("Record: " + std::to_string(mfn), 0), 0u) << out;
  }
}

TEST(DisplayFormat, ChoosingByNameFileTextOrTheDefault) {
  BaseDefinitions catalogue;
  std::string problem;
  LoadCatalogue(kBases + "/biblo/data/biblo.mst", "en", &catalogue, &problem);
  TempDir dir;
  const std::string file = dir.Write("mine.pft", "'MFN 'mfn(1)/");
  struct Case {
    std::string choice;
    bool ok;
    const char* name;
    std::string text;  // of record 2, or the problem's start
  } cases[] = {
      {"export_BibTex", true, "export_BibTex", "TI - \nIS - \n"},
      {"EXPORT_bibtex.PFT", true, "export_BibTex", "TI - \nIS - \n"},
      {"@" + file, true, nullptr, "MFN 2\n"},
      {"'T: 'v18", true, nullptr, "T: El escudo de la UCAB\n"},
      {"padrao", true, "padrao", "Date ISO"},
      {"v18,(", false, nullptr, "no format called \"v18,(\""},
      {"@" + dir.File("none.pft"), false, nullptr, dir.File("none.pft") + ": "},
  };
  BaseRun base("biblo");
  for (const Case& c : cases) {
    DisplayFormat format;
    const bool ok = ChooseDisplayFormat(catalogue, c.choice, &format, &problem);
    ASSERT_EQ(ok, c.ok) << c.choice << ": " << problem;
    if (!ok) {
      EXPECT_EQ(problem.rfind(c.text, 0), 0u) << problem;
      continue;
    }
    if (c.name != nullptr) {
      EXPECT_EQ(format.name, c.name);
    }
    std::string out;
    FormatError error;
    ASSERT_TRUE(base.Run(format, 2, &out, &error)) << DescribeFormatError(error);
    if (format.is_default) {
      EXPECT_NE(out.find(c.text), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, c.text) << c.choice;
    }
  }
}

}  // namespace
