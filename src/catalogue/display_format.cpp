#include "catalogue/display_format.h"

#include <sys/stat.h>

#include "catalogue/default_format.h"
#include "format/format_files.h"

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

FormatPlace PlaceFor(const BaseDefinitions& catalogue, const std::string& source_name, const std::string& folder) {
  FormatPlace place;
  place.source_name = source_name;
  place.base_folder = catalogue.place.folder.empty() ? std::string(".") : catalogue.place.folder;
  place.base_name = catalogue.place.base;
  place.include_folder = folder;
  return place;
}

bool Compile(const BaseDefinitions& catalogue, std::string_view text, const FormatPlace& place, std::string name,
             DisplayFormat* format, std::string* problem) {
  DisplayFormat compiled;
  FormatError error;
  if (!CompileFormat(text, place, &compiled.compiled, &error)) {
    *problem = DescribeFormatError(error);
    return false;
  }
  compiled.name = std::move(name);
  compiled.html = WritesHtml(text);
  compiled.table = catalogue.has_table ? &catalogue.table : nullptr;
  *format = std::move(compiled);
  return true;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void LoadCatalogue(const std::string& master_path, std::string_view language, BaseDefinitions* catalogue,
                   std::string* problem) {
  problem->clear();
  catalogue->place = PlaceOfBase(master_path);
  catalogue->languages = LanguageOrder(language);
  catalogue->formats = FindFormats(catalogue->place, catalogue->languages);
  catalogue->has_table = false;
  catalogue->table = FieldDefinitions{};
  if (FindFieldTable(catalogue->place, catalogue->languages, &catalogue->table_path)) {
    std::string why;
    if (ReadFieldTable(catalogue->table_path, &catalogue->table, &why)) {
      catalogue->has_table = true;
    } else {
      *problem = catalogue->table_path + ": " + why;
    }
  }
}

void DefaultDisplayFormat(const BaseDefinitions& catalogue, DisplayFormat* format) {
  *format = DisplayFormat{};
  format->name = kDefaultFormatName;
  format->is_default = true;
  format->table = catalogue.has_table ? &catalogue.table : nullptr;
}

bool CompileFoundFormat(const BaseDefinitions& catalogue, const FoundFile& found, DisplayFormat* format,
                        std::string* problem) {
  // The same rule as a format's own @file: the real path inside the base's tree.
  const std::string root = FormatTreeRoot(catalogue.place.folder.empty() ? "." : catalogue.place.folder);
  std::string path;
  if (!ResolveFormatFile(root, FolderOf(found.path), FileOf(found.path), &path, problem)) return false;
  std::string text;
  if (!ReadFormatFile(path, static_cast<size_t>(kMaxFormatSourceBytes), &text, problem)) return false;
  return Compile(catalogue, text, PlaceFor(catalogue, found.path, FolderOf(path)), found.name, format, problem);
}

bool StartingDisplayFormat(const BaseDefinitions& catalogue, DisplayFormat* format, std::string* problem) {
  DefaultDisplayFormat(catalogue, format);
  if (catalogue.formats.empty() || !SameNoCase(catalogue.formats[0].name, catalogue.place.base)) return true;
  DisplayFormat own;
  if (!CompileFoundFormat(catalogue, catalogue.formats[0], &own, problem)) return false;
  *format = std::move(own);
  return true;
}

bool ChooseDisplayFormat(const BaseDefinitions& catalogue, std::string_view choice, DisplayFormat* format,
                         std::string* problem) {
  if (SameNoCase(choice, kDefaultFormatName)) {
    DefaultDisplayFormat(catalogue, format);
    return true;
  }
  FoundFile found;
  if (FindFormat(catalogue.place, catalogue.languages, choice, &found)) {
    return CompileFoundFormat(catalogue, found, format, problem);
  }
  if (!choice.empty() && choice[0] == '@') {
    // The user's own file, named as any file on a command line is; what it includes stays
    // inside the base's tree.
    const std::string path(choice.substr(1));
    std::string text;
    if (!ReadFormatFile(path, static_cast<size_t>(kMaxFormatSourceBytes), &text, problem)) {
      *problem = path + ": " + *problem;
      return false;
    }
    return Compile(catalogue, text, PlaceFor(catalogue, path, FolderOf(path)), std::string(choice), format, problem);
  }
  std::string why;
  if (Compile(catalogue, choice, PlaceFor(catalogue, "<format>", std::string()), std::string(choice), format, &why)) {
    return true;
  }
  *problem = "no format called \"" + std::string(choice) + "\" in the base's folders, and as a format's text: " + why;
  return false;
}

bool RunDisplayFormat(const DisplayFormat& format, const FormatRecord& record, bool as_text,
                      const TextCharset& charset, FormatRun* run, std::string* scratch, std::string* out,
                      FormatError* error) {
  if (format.is_default) {
    AppendDefaultFormat(record.fields, record.count, format.table, out);
    return true;
  }
  // The format writes straight after what `out` holds; only a text that is HTML is moved to
  // `scratch`, to be rendered back.
  const size_t start = out->size();
  const bool ok = RunFormat(format.compiled, record, run, out, error);
  const std::string_view written = std::string_view(*out).substr(start);
  // A format may write its HTML from an @file, or only for some records: the output says.
  if (as_text && (format.html || WritesHtml(written))) {
    scratch->assign(written);
    out->resize(start);
    AppendHtmlAsText(*scratch, charset, out);
    return ok;
  }
  if (!written.empty() && written.back() != '\n') out->push_back('\n');
  return ok;
}

void FormatRecordOf(int32_t mfn, const WholeRecord& record, std::vector<FormatField>* fields, FormatRecord* out) {
  fields->clear();
  if (record.status <= 1) {
    for (const WholeField& f : record.fields) fields->push_back(FormatField{f.tag, f.bytes, f.length});
  }
  out->mfn = mfn;
  out->active = record.status == 0;
  out->fields = fields->data();
  out->count = static_cast<int32_t>(fields->size());
}
