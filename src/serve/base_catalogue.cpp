#include "serve/base_catalogue.h"

#include <cstdio>

#include "catalogue/base_files.h"
#include "catalogue/default_format.h"
#include "catalogue/field_table.h"
#include "catalogue/html_text.h"
#include "charset/utf8.h"
#include "format/format.h"

struct BaseCatalogue {
  const TextEncoder* encoder = nullptr;
  bool has_field_table = false;
  FieldDefinitions field_table;
  bool has_format = false;
  bool writes_html = false;
  std::string format_path;
  CompiledFormat format;
  FormatRun run;
  char32_t high[128] = {};  // the code page's bytes 80h-FFh, for the characters of entities
  TextCharset charset;
};

namespace {

void Destroy(BaseCatalogue* catalogue) { delete catalogue; }

bool ReadFormatFile(const std::string& path, std::string* source) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char chunk[65536];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && source->size() <= static_cast<size_t>(kMaxFormatSourceBytes)) {
    source->append(chunk, n);
  }
  std::fclose(file);
  return true;
}

}  // namespace

BaseCatalogueHandle OpenBaseCatalogue(const std::string& stem, const TextEncoder& encoder, std::string* note) {
  BaseCatalogueHandle handle(new BaseCatalogue, Destroy);
  BaseCatalogue& c = *handle;
  c.encoder = &encoder;
  c.charset.utf8 = encoder.encoding == DumpEncoding::kUtf8;
  for (int b = 0x80; b < 0x100; ++b) {
    const Utf8Char ch = DecodeUtf8(reinterpret_cast<const uint8_t*>(encoder.text[b]), encoder.text_length[b]);
    c.high[b - 0x80] = ch.well_formed ? ch.code_point : U'?';
  }
  c.charset.high = c.high;
  const BasePlace place = PlaceOfBase(stem + ".mst");
  const std::vector<std::string> languages = LanguageOrder("");
  std::string path, problem;
  if (FindFieldTable(place, languages, &path) && ReadFieldTable(path, &c.field_table, &problem)) c.has_field_table = true;
  FoundFile found;
  std::string source;
  if (!FindFormat(place, languages, place.base, &found) || !ReadFormatFile(found.path, &source)) return handle;
  FormatPlace format_place;
  format_place.source_name = found.path;
  format_place.base_folder = place.folder.empty() ? "." : place.folder;
  format_place.base_name = place.base;
  const size_t slash = found.path.rfind('/');
  format_place.include_folder = slash == std::string::npos ? std::string() : found.path.substr(0, slash);
  format_place.language = languages.empty() ? std::string() : languages.front();
  FormatError error;
  if (!CompileFormat(source, format_place, &c.format, &error)) {
    *note = "its display format is not used: " + DescribeFormatError(error);
    return handle;
  }
  c.has_format = true;
  c.format_path = found.path;
  c.writes_html = WritesHtml(source);
  return handle;
}

bool HasDisplayFormat(const BaseCatalogue& catalogue) { return catalogue.has_format; }
bool HasFieldTable(const BaseCatalogue& catalogue) { return catalogue.has_field_table; }
const std::string& DisplayFormatPath(const BaseCatalogue& catalogue) { return catalogue.format_path; }

std::string FieldName(const BaseCatalogue& catalogue, int32_t tag) {
  std::string name;
  if (!catalogue.has_field_table) return name;
  const FieldDefinition* d = FindField(catalogue.field_table, tag);
  if (d == nullptr) return name;
  std::string padded = d->name;
  padded.append(kEncodeSlack, '\0');
  AppendFieldText(*catalogue.encoder, reinterpret_cast<const uint8_t*>(padded.data()), d->name.size(), &name);
  return name;
}

bool RecordText(BaseCatalogue& catalogue, int32_t mfn, bool active, const FormatField* fields, int32_t count,
                std::string* text, std::string* error) {
  if (!catalogue.has_format) {
    AppendDefaultFormat(fields, count, catalogue.has_field_table ? &catalogue.field_table : nullptr, text);
    return true;
  }
  FormatRecord record;
  record.mfn = mfn;
  record.active = active;
  record.fields = fields;
  record.count = count;
  std::string formatted;
  FormatError format_error;
  if (!RunFormat(catalogue.format, record, &catalogue.run, &formatted, &format_error)) {
    *error = DescribeFormatError(format_error);
    return false;
  }
  if (catalogue.writes_html) {
    AppendHtmlAsText(formatted, catalogue.charset, text);
  } else {
    *text += formatted;
  }
  return true;
}
