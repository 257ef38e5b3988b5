// What a served base takes from its own files beside the records, found as the browser finds
// them (catalogue/base_files.h): the field table, whose names head the fields of the page's
// record view, and the display format named as the base is, through which SUTRS is written.
// Kept apart from the reader's headers: the catalogue's field table and the reader's share a
// name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dump/text_encoding.h"

struct BaseCatalogue;
struct FormatField;

using BaseCatalogueHandle = std::unique_ptr<BaseCatalogue, void (*)(BaseCatalogue*)>;

// Always a catalogue (possibly without a table or a format); `note` says why a format found is
// not used (it does not compile).
BaseCatalogueHandle OpenBaseCatalogue(const std::string& stem, const TextEncoder& encoder, std::string* note);

bool HasDisplayFormat(const BaseCatalogue& catalogue);
bool HasFieldTable(const BaseCatalogue& catalogue);
const std::string& DisplayFormatPath(const BaseCatalogue& catalogue);

// The field's name from the table as UTF-8, or empty.
std::string FieldName(const BaseCatalogue& catalogue, int32_t tag);

// A record as text for people, in the base's code page: the display format's output (its HTML
// as text), or one paragraph a field headed by its name. False with the format's error.
bool RecordText(BaseCatalogue& catalogue, int32_t mfn, bool active, const FormatField* fields, int32_t count,
                std::string* text, std::string* error);
