// The command line of zempo-dump, read as getopt_long reads it (cli/command_line.h): options
// anywhere, then the database and an optional range. An argument that starts with "-" and a
// digit is a number, not an option, so that a range may be given as negative MFNs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dump/dump_notes.h"
#include "dump/marc_record.h"
#include "dump/tag_filter.h"
#include "dump/text_encoding.h"

struct CatalogueOutput;  // dump/catalogue_output.h

enum class DumpFormat : uint8_t { kListing, kJsonLines, kIso2709, kMarc21, kMarcXml, kMij, kPft };

// The name the format is given on the command line and in the notes.
const char* DumpFormatName(DumpFormat format);

enum class DumpAction : uint8_t { kDump, kHelp, kVersion, kUsageError };

struct DumpOptions {
  DumpAction action = DumpAction::kDump;
  std::string problem;   // for kUsageError: what is wrong, in one line headed "zempo-dump: "
  std::string database;  // as for zempo: path and base name, "\" or "/" between directories
  int32_t from = 1;
  int32_t to = 0;
  bool has_to = false;
  DumpFormat format = DumpFormat::kListing;
  EncodingChoice encoding;
  bool active_only = false;
  int jobs = 0;  // threads to read with; 0: as many as the machine has processors, at most 16
  bool format_given = false;  // -f was given: options that imply a format check it
  bool verbose = false;       // a line on stderr for each record that leaves something out
  MarcLeader leader;          // --leader: positions every MARC record gets
  bool leader_given = false;
  bool keep_going = false;  // a record that cannot be read is named and skipped
  bool iso_lines = false;  // ISO 2709 in lines of 80 bytes
  bool force = false;      // bytes that could drive a terminal go to one all the same
  bool subfields = false;  // jsonl: each field as its leading text and [code, text] pairs
  TagFilter tags;          // the fields to keep (all when empty)
  DumpNotes* notes = nullptr;  // where what cannot be written as asked is said; set by the run
  bool has_pft = false;       // --pft NAME|@FILE|FORMAT: each record as the format lays it out
  std::string pft;
  bool html_text = true;      // --html text (a format's HTML as text) or raw
  bool html_given = false;
  bool names = false;         // --names: jsonl with the field table's names
  std::string language;       // --lang: of the base's formats and field table
  const CatalogueOutput* catalogue = nullptr;  // the format and names; set by the run
  bool terms = false;        // the dictionary instead of the records
  bool postings = false;     // with terms: each term's places
  std::string terms_prefix;  // with terms: where the dictionary starts
  bool has_query = false;    // only the records the query names
  std::string query;
  bool rebuild = false;      // --fst: the dictionary rebuilt from a select table, not the stored one
  std::string fst_file;      // --fst=FILE; empty: the base's own NAME.fst
  std::string stw_file;      // --stw, --alphabet, --uctab: the rebuild's tables (empty: found for the base)
  std::string alphabet_file;
  std::string uctab_file;
  bool check_index = false;  // the stored index compared with the rebuild
};

constexpr int kMaxJobs = 64;
// The exit status of a run that wrote every record it could read but not all of them
// (--keep-going); sysexits' "input data was incorrect".
constexpr int kRecordsMissingExit = 65;

DumpOptions ParseDumpOptions(const std::vector<std::string>& args);

// The text of --help.
const char* DumpUsageText();
