// A base's catalogue (its formats and field table, found once) and the format chosen to show
// or export its records: one of the base's own by name, a file (@FILE), a format's text, or
// the default format built from the field table. What runs a record and turns the output of a
// format that writes HTML into text is here, for the browser and the export alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/base_files.h"
#include "catalogue/field_table.h"
#include "catalogue/html_text.h"
#include "format/format.h"
#include "isis/whole_record.h"

struct BaseDefinitions {
  BasePlace place;
  std::vector<std::string> languages;
  std::vector<FoundFile> formats;  // the base's own first
  bool has_table = false;
  std::string table_path;
  FieldDefinitions table;
};

// Finds the formats and reads the field table of the base whose master file is `master_path`.
// A table that cannot be read is passed over (`problem` says why; empty when all went well).
void LoadCatalogue(const std::string& master_path, std::string_view language, BaseDefinitions* catalogue,
                   std::string* problem);

struct DisplayFormat {
  std::string name;        // for the user: the format's name, "@FILE", the text, or "padr\xA3o"
  bool is_default = false;
  bool html = false;       // writes HTML: shown as text where text is asked for
  CompiledFormat compiled;
  const FieldDefinitions* table = nullptr;  // the default format's names (nullptr without a table)
};

// The name the default format goes by in lists and on the menu line (code page 437 "padrão"
// has no ã: "padrao").
constexpr const char* kDefaultFormatName = "padrao";

// The default format of the catalogue.
void DefaultDisplayFormat(const BaseDefinitions& catalogue, DisplayFormat* format);

// The base's own format (NAME.pft) if it has one, else the default. False with the error when
// the base's own does not compile: the default stands in `format` then.
bool StartingDisplayFormat(const BaseDefinitions& catalogue, DisplayFormat* format, std::string* problem);

// A choice as the command line gives it: NAME (a format of the base, with or without .pft, or
// the default's name), @FILE (a file inside the base's tree, from the current folder or the
// master file's), or the text of a format (anything that names no format of the base).
bool ChooseDisplayFormat(const BaseDefinitions& catalogue, std::string_view choice, DisplayFormat* format,
                         std::string* problem);

// Compiles the base's format `found` (an entry of catalogue.formats).
bool CompileFoundFormat(const BaseDefinitions& catalogue, const FoundFile& found, DisplayFormat* format,
                        std::string* problem);

// One record's text: the format's output, as text when `as_text` and the format writes HTML
// (entities in `charset`), appended to `out`; `scratch` holds an HTML output meanwhile. The
// text ends with a line end unless it is empty. False with the error (naming the MFN) when the
// format failed; what it wrote before stays.
bool RunDisplayFormat(const DisplayFormat& format, const FormatRecord& record, bool as_text,
                      const TextCharset& charset, FormatRun* run, std::string* scratch, std::string* out,
                      FormatError* error);

// A whole record as a format reads it: `fields` keeps its room from record to record. A
// logically deleted record runs as inactive; physically deleted and absent ones have no fields.
void FormatRecordOf(int32_t mfn, const WholeRecord& record, std::vector<FormatField>* fields, FormatRecord* out);
