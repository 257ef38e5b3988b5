// What the export writes from the base's own definitions: --pft, each record as a display
// format lays it out (a format of the base by name, @FILE, or a format's text; HTML as text
// with --html text, the default), and --names, each field's name from the base's field table
// added to jsonl. The format is compiled once; each thread runs it with a run of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/display_format.h"
#include "dump/dump_notes.h"
#include "dump/output_buffer.h"
#include "dump/text_encoding.h"
#include "isis/database.h"
#include "isis/whole_record.h"

struct CatalogueOutput {
  BaseDefinitions catalogue;
  bool pft = false;
  DisplayFormat format;
  bool html_text = true;
  // Entities of HTML become characters of the database's code page, which the encoder then
  // writes in the output's encoding.
  char32_t high[128] = {};
  TextCharset charset;
  // The output's encoder with line ends and tabs written as themselves: a record's text is
  // converted in one pass, every other control byte still a glyph.
  TextEncoder text_encoder;
};

// Looks at the base's definitions for --pft (`choice`, when `pft`) and --names; false with why.
bool PrepareCatalogueOutput(const DatabaseHandle& db, const TextEncoder& encoder, std::string_view language,
                            bool pft, std::string_view choice, bool html_text, CatalogueOutput* output,
                            std::string* problem);

// The record through the format, in the output's encoding: line ends (CR too) and tabs as they are,
// other control bytes as the listing's glyphs (unchanged with raw). Physically deleted and
// absent records write nothing. An error while running is said on the standard error with the
// MFN (what the format wrote before it stays), and the next record runs.
void PutPftRecord(int32_t mfn, const WholeRecord& record, const CatalogueOutput& output, DumpNotes* notes,
                  OutputBuffer& out);

// After a jsonl record just written: its line ends with "names":{"TAG":"NAME",...} for each
// tag of the record the field table names, in tag order.
void PutFieldNames(const WholeRecord& record, const CatalogueOutput& output, const TextEncoder& encoder,
                   OutputBuffer& out);
