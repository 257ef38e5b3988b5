// One record of a base in the form a client asks for:
//   kUsmarc   MARC 21 in ISO 2709 and
//   kMarcXml  MARCXML, both from the export's one MARC writer (dump/marc_record.h)
//   kSutrs    plain text: the base's own display format (its HTML as text), or else a
//             paragraph a field headed by its name from the field table (its tag without one)
//   kFields   this program's own XML: every field with its tag, as UTF-8 text
//             (<record mfn="12" status="active"><field tag="245" name="Title">...</field></record>,
//             the name from the base's field table when it has one), what the web page shows
// The element set B (brief) keeps the fields of the base's brief tags (at most the first three
// fields when the record has none of them); F (and none) is the whole record. The caller
// holds the base's lock.
#pragma once

#include <cstdint>
#include <string>

#include "serve/served_base.h"
#include "serve/term_lookup.h"

enum class RecordSyntax : uint8_t { kUsmarc, kMarcXml, kSutrs, kFields };

// A record past this size is not sent (Bib-1 diagnostic); the GFS's own limit on a whole
// response is the --max-message setting.
constexpr size_t kMaxRecordBytes = size_t{1} << 20;

bool RenderRecord(ServedBase& base, int32_t mfn, RecordSyntax syntax, bool brief, std::string* out,
                  SearchFault* fault);

// Text as XML character data: &, < and > escaped, and the characters XML 1.0 cannot carry
// (control characters other than tab, line feed, carriage return) as U+FFFD.
void AppendXmlText(std::string_view text, std::string* out);
