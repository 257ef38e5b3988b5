// zempo-dump's use of the inverted file: --terms writes the dictionary as JSON Lines,
//   {"term":"BRASIL","tree":1,"postings":107}
// one term a line in key order from a prefix, and with --postings the places of each term too,
//   {"term":"BRASIL","tree":1,"postings":107,"places":[[1,650,1,2],[1,650,2,2],...]}
// as [mfn, tag, occurrence, word]; --query names the MFNs whose records a run writes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "dump/dump_options.h"
#include "dump/output_buffer.h"
#include "dump/text_encoding.h"
#include "isis/whole_record.h"
#include "inverted/inverted_file.h"
#include "isis/database.h"

// Exit codes of the index's failures: a database without an inverted file is a missing file,
// a damaged index a damaged file, as for the master file.
constexpr int kNoIndexExit = 2;
constexpr int kDamagedIndexExit = 100;
// --check-index: the stored index and the rebuild differ.
constexpr int kIndexDiffersExit = 10;

// Opens the inverted file beside the database's master file. Returns 0, or an exit code with
// the reason on `err`.
int OpenIndexForDump(const std::string& stem, int32_t last_mfn, InvertedFile& inv, std::ostream& err);

// The dictionary from options.terms_prefix (in the database's code page, folded as keys are). Returns 0 or an exit code;
// what was written before a damaged leaf stays written.
int DumpTerms(const DumpOptions& options, InvertedFile& inv, const TextEncoder& encoder, OutputBuffer& out,
              std::ostream& err);

// The MFNs options.query names, ascending. Returns 0, 1 for a malformed query, an exit code
// of the index's failure, or 128 + the signal when SIGINT or SIGTERM stopped the search.
int QueryMfns(const DumpOptions& options, InvertedFile& inv, const TextEncoder& encoder, std::vector<int32_t>* mfns,
              std::ostream& err);

// The command line's UTF-8 text in the database's code page, as --encoding names it, so that a
// typed "AÑOS" finds the key the catalogue stored in its own bytes: each character from U+0080
// up becomes the byte that the code page gives it; one it lacks stays as its UTF-8 bytes (and
// matches nothing). With raw and utf8 the text is taken as it is.
std::string ToDatabaseText(const TextEncoder& encoder, const std::string& text);

// The whole run of --terms or --query over the open database: the index opened beside it, then
// the dictionary, or the records the query names (within FROM..TO, in MFN order, in the chosen
// format). Returns the exit code; a damaged record ends the program's way, as in any run.
int DumpByIndex(const DumpOptions& options, DatabaseHandle& db, RecordWindows& windows, const TextEncoder& encoder,
                OutputBuffer& out, std::ostream& err);
