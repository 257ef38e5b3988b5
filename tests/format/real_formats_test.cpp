// Every display format of the test bases on every record of its base: each compiles or is
// refused for a construct it names, and each record runs or stops at such a construct; a few
// outputs are checked by hand against the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "isis/whole_record.h"
#include "format/format.h"
#include "isis/record_reader.h"

namespace {

namespace fs = std::filesystem;

const std::string kBases = std::string(ZEMPORAL_SOURCE_DIR) + "/tests/data/bases";

struct Base {
  std::string name;
  std::string folder;  // .../bases/NAME/data
};

// The records of a base, each as the format layer takes it (the fields point into `texts`).
struct LoadedRecord {
  int32_t mfn;
  std::vector<std::pair<int32_t, std::string>> fields;
};

std::vector<LoadedRecord> LoadRecords(const Base& base) {
  auto db = std::make_unique<DatabaseHandle>();
  ResetDatabaseHandle(*db);
  OpenDatabase(MakeText(base.folder + "/"), MakeText(base.name), *db);
  RecordWindows windows;
  OpenRecordWindows(*db, &windows);
  WholeRecord record;
  std::vector<LoadedRecord> records;
  for (int32_t mfn = 1; mfn < NextMfn(*db); ++mfn) {
    ReadWholeRecord(mfn, false, *db, windows, &record);
    if (record.status != 0) continue;
    LoadedRecord loaded{mfn, {}};
    for (const WholeField& f : record.fields) {
      loaded.fields.emplace_back(f.tag, std::string(reinterpret_cast<const char*>(f.bytes), static_cast<size_t>(f.length)));
    }
    records.push_back(std::move(loaded));
  }
  CloseDatabase(*db);
  return records;
}

std::vector<std::string> FormatsOf(const std::string& name) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(kBases + "/" + name + "/pfts")) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (entry.is_regular_file() && ext == ".pft") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadAll(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  std::string text;
  char buffer[65536];
  size_t n;
  while (f != nullptr && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  if (f != nullptr) std::fclose(f);
  return text;
}

FormatPlace PlaceOf(const Base& base, const std::string& file) {
  FormatPlace place;
  place.source_name = file.substr(kBases.size() + 1);
  place.base_folder = base.folder;
  place.base_name = base.name;
  place.include_folder = fs::path(file).parent_path().string();
  return place;
}

// The kind of an error: its message up to the first ':' (an unsupported construct keeps its
// name).
std::string KindOf(const std::string& message) {
  const std::string unsupported = "unsupported construct: ";
  if (message.rfind(unsupported, 0) == 0) {
    size_t end = message.find_first_of(" (", unsupported.size());
    return message.substr(0, end);
  }
  return message.substr(0, message.find(':'));
}

// What a format may stop at on these bases: a construct named as unsupported, and the other
// bases of the web system's tree that the test data does not hold (copies, loans...).
// And the @files that are not among them (prestamo.pft's signa.pft), and one format that is
// faulty as written (bbiblo.pft closes a group inside an if: "if a(v16^b) then '')";>' fi").
bool Allowed(const std::string& message) {
  return message.rfind("unsupported construct: ", 0) == 0 || message.find("no base named") != std::string::npos ||
         message.find(": no such file: ") != std::string::npos;
}
bool KnownFaulty(const std::string& file) { return file.find("/bbiblo.pft") != std::string::npos; }

TEST(RealFormats, EveryFormatRunsOnEveryRecordOfItsBase) {
  std::map<std::string, int> compile_kinds, run_kinds;
  std::map<std::string, std::string> unexpected;  // an example of each kind
  int formats = 0, compiled_formats = 0;
  long runs = 0, clean_runs = 0;
  for (const char* name : {"biblo", "marc", "users"}) {
    Base base{name, kBases + "/" + name + "/data"};
    std::vector<LoadedRecord> records = LoadRecords(base);
    ASSERT_FALSE(records.empty()) << name;
    for (const std::string& file : FormatsOf(name)) {
      ++formats;
      CompiledFormat compiled;
      FormatError error;
      if (!CompileFormat(ReadAll(file), PlaceOf(base, file), &compiled, &error)) {
        ++compile_kinds[KindOf(error.message)];
        if (!Allowed(error.message) && !KnownFaulty(file)) unexpected.emplace(KindOf(error.message), DescribeFormatError(error));
        continue;
      }
      ++compiled_formats;
      FormatRun run;
      std::string out;
      for (const LoadedRecord& r : records) {
        std::vector<FormatField> view;
        for (const auto& [tag, text] : r.fields) {
          view.push_back(FormatField{tag, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size())});
        }
        FormatRecord record{r.mfn, true, view.data(), static_cast<int32_t>(view.size())};
        out.clear();
        ++runs;
        if (RunFormat(compiled, record, &run, &out, &error)) {
          ++clean_runs;
          continue;
        }
        ++run_kinds[KindOf(error.message)];
        if (!Allowed(error.message))
          unexpected.emplace(KindOf(error.message), file.substr(kBases.size() + 1) + ": " + DescribeFormatError(error));
      }
    }
  }
  std::string summary = std::to_string(formats) + " formats, " + std::to_string(compiled_formats) + " compiled; " +
                        std::to_string(runs) + " runs, " + std::to_string(clean_runs) + " clean";
  for (const auto& [kind, n] : compile_kinds) summary += "\n  compile: " + kind + " x" + std::to_string(n);
  for (const auto& [kind, n] : run_kinds) summary += "\n  run: " + kind + " x" + std::to_string(n);
  std::printf("%s\n", summary.c_str());
  RecordProperty("summary", summary);
  for (const auto& [kind, example] : unexpected) ADD_FAILURE() << example;
}

}  // namespace

namespace {

// Outputs read off by hand from the records (zempo-dump's listing of each) and the formats.
TEST(RealFormats, OutputsCheckedByHand) {
  struct Case {
    const char* base;
    const char* file;
    int32_t mfn;
    std::string expected;
  };
  const Case cases[] = {
      // 'TI - 'v150#'IS - 'v35#: MFN 5 has no 150 and 35 "0254-1645".
      {"biblo", "biblo/pfts/export_BibTex.pft", 5, "TI - \nIS - 0254-1645\n"},
      // mdl on 10 "^adi^bDiretores": the leading mark dropped, ^b a comma.
      {"users", "users/pfts/en/tbusers.pft", 2,
       "2||||<a href=../circulation/usuario.php?usuario=02>Reyes, Josefa</a>|di, Diretores|02|445436789|\n"},
      // One turn of the group (no 900, one 82): the call number 82^a, 100^a and 245^a.
      {"marc", "marc/pfts/etiquetas.pft", 3,
       "<table><tr><td valign=top align=center width=50>*INV**INV*321.80981<br></td><td valign=top width=220>"
       "<br>Reis, Fabio Wanderley<br>A democracia no Brasil</td><td width=50 valign=top align=right></TD></tr>\n"
       "  </table>%%%\n"},
  };
  for (const Case& c : cases) {
    Base base{c.base, kBases + "/" + c.base + "/data"};
    const std::string file = kBases + "/" + c.file;
    CompiledFormat compiled;
    FormatError error;
    ASSERT_TRUE(CompileFormat(ReadAll(file), PlaceOf(base, file), &compiled, &error)) << DescribeFormatError(error);
    const std::vector<LoadedRecord> records = LoadRecords(base);
    auto record = std::find_if(records.begin(), records.end(), [&](const LoadedRecord& r) { return r.mfn == c.mfn; });
    ASSERT_NE(record, records.end()) << c.file;
    std::vector<FormatField> view;
    for (const auto& [tag, text] : record->fields) {
      view.push_back(FormatField{tag, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size())});
    }
    FormatRecord input{c.mfn, true, view.data(), static_cast<int32_t>(view.size())};
    FormatRun run;
    std::string out;
    EXPECT_TRUE(RunFormat(compiled, input, &run, &out, &error)) << DescribeFormatError(error);
    EXPECT_EQ(out, c.expected) << c.file;
  }
}

}  // namespace
