// Fuzz entry: the same master and cross-reference files as the database entry (the same input
// layout), through zempo-dump's reading and one export into a string, chosen by the input's
// last byte: the listing in code page 437, UTF-8 or Latin-1, JSON Lines in UTF-8, raw, or cp850 with subfields,
// ISO 2709 in UTF-8 or in 80-byte lines of cp1252, over the first MFNs or those around
// NextMfn. Every ISO 2709 record is whole. The dump
// ends cleanly or with run-time error 100 where a block is missing or there in part. Every
// JSON line parses; every listing and JSON output but raw is safe on a terminal (well-formed
// UTF-8 without C0, C1 or bidirectional controls); the raw JSON is
// plain ASCII; no more lines come out than MFNs were asked for; and, for one input in
// kParallelShare, the same export of the first MFNs in small chunks on several threads gives
// what one thread gives.
// A damaged directory may claim 32,767 fields that overlap, megabytes of text from a few
// records: the output stops at kDumpTextLimit as if its reader had gone away, and everything
// written up to there is checked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "dump/dump_options.h"
#include "dump/dump_run.h"
#include "dump/iso2709_format.h"
#include "dump/parallel_dump.h"
#include "dump/record_range.h"
#include "isis/database_name.h"
#include "platform/dos_file.h"
#include "platform/halt.h"
#include "fuzz_support.h"
#include "text_checks.h"

namespace fuzz {

struct DumpCase {
  const char* format;
  const char* encoding;
  bool around_next_mfn;  // else the first MFNs (FirstMfnsOf)
  const char* extra;  // one more option, or nullptr
};

// One export an input, chosen by its last byte: each run pays for one. The first few MFNs: the
// input's cross-reference file may point them at any record of its master file.
constexpr DumpCase kDumpCases[] = {
    {"listing", "cp437", false, nullptr},     {"listing", "utf8", false, nullptr},
    {"listing", "latin1", false, nullptr},    {"jsonl", "utf8", false, nullptr},
    {"jsonl", "raw", true, nullptr},          {"jsonl", "cp850", false, "--subfields"},
    {"iso2709", "utf8", false, nullptr},      {"iso2709", "cp1252", true, "--iso-lines"},
    {"marc21", "cp1252", false, nullptr},     {"marcxml", "utf8", true, nullptr},
    {"mij", "raw", false, "--leader=17=7"},
};
// The listing shows at most 200 fields of 255 bytes a record; JSON and ISO 2709 write every
// field whole, and a damaged directory's 32,767 fields cost each MFN a millisecond: fewer there.
constexpr int kDumpFirstMfns = 4;
constexpr int kDumpFirstWholeMfns = 2;
inline int FirstMfnsOf(const DumpCase& c) {
  return std::string_view(c.format) == "listing" ? kDumpFirstMfns : kDumpFirstWholeMfns;
}
// Around NextMfn: the last valid MFNs and the first invalid ones.
constexpr int kAroundNextMfn = 2;
// What one export may write before it stops as if its reader had gone away.
constexpr size_t kDumpTextLimit = size_t{64} << 10;
// One input in this many also checks that several threads give what one gives, over
// kParallelMfns MFNs in chunks of kParallelChunkMfns.
constexpr uint32_t kParallelShare = 32;
constexpr int64_t kParallelMfns = 8;
constexpr int64_t kParallelChunkMfns = 2;
constexpr int kParallelThreads = 3;

inline const DumpCase& DumpCaseOf(const uint8_t* data, size_t size) {
  constexpr size_t kCases = sizeof kDumpCases / sizeof kDumpCases[0];
  return kDumpCases[size == 0 ? 0 : data[size - 1] % kCases];
}

// ISO 2709 records one after the other: each opens with its five-digit length, which lands on
// the record terminator 1Dh; its base address of data lies within it. With --iso-lines each
// record is cut into lines of 80 bytes, the last one shorter, each ended by CR LF; a field's
// own bytes may hold CR and LF, so the lines are taken by the record's length, not found.
// A capped output may end inside its last record: that record is left unchecked.
inline std::string CheckIso2709(std::string_view text, bool in_lines, int64_t mfns, bool capped = false) {
  int64_t records = 0;
  size_t at = 0;
  std::string record;
  while (at < text.size()) {
    size_t length = 0, base = 0;
    const auto number = [](std::string_view digits, size_t* value) {
      for (char d : digits) {
        if (d < '0' || d > '9') return false;
        *value = *value * 10 + static_cast<size_t>(d - '0');
      }
      return true;
    };
    if (text.size() - at < 24) return capped ? "" : "an ISO 2709 record shorter than its leader";
    if (!number(text.substr(at, 5), &length) || !number(text.substr(at + 12, 5), &base)) {
      return "an ISO 2709 leader without its numbers";
    }
    if (length < 26) return "an ISO 2709 record length below its leader's";
    if (in_lines) {
      record.clear();
      while (record.size() < length) {
        const size_t piece = std::min<size_t>(length - record.size(), kIsoLineWidth);
        if (capped && text.size() - at < piece + 2) return "";
        if (text.size() - at < piece + 2 || text.substr(at + piece, 2) != "\r\n") return "an ISO 2709 line without CR LF";
        record.append(text.substr(at, piece));
        at += piece + 2;
      }
    } else {
      if (length > text.size() - at) return capped ? "" : "an ISO 2709 record length past the output";
      record.assign(text.substr(at, length));
      at += length;
    }
    if (record[length - 1] != '\x1d') return "an ISO 2709 record that does not end in 1Dh";
    if (base < 25 || base > length || record[base - 1] != '\x1e') return "an ISO 2709 base address off its directory's end";
    ++records;
  }
  if (records > mfns) return std::to_string(records) + " records out of " + std::to_string(mfns) + " MFNs";
  return "";
}

// `capped`: the output stopped at its limit, maybe inside a record; everything up to the last
// whole line (or ISO 2709 record) is checked.
// The leader of a MARC-in-JSON line, its JSON escapes undone (a leader tag may set a position to
// a quotation mark or a backslash), or "" when the line does not start with one.
inline std::string LeaderOfMijLine(std::string_view line) {
  constexpr std::string_view kStart = "{\"leader\":\"";
  if (line.substr(0, kStart.size()) != kStart) return "";
  std::string leader;
  for (size_t i = kStart.size(); i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      ++i;
      if (line[i] == 'u') {
        i += 4;  // one character, whichever
        leader += '?';
        continue;
      }
    }
    leader += line[i];
  }
  return leader;
}

inline std::string CheckDumpOutput(const DumpCase& c, std::string_view text, int64_t mfns, bool capped = false) {
  const std::string_view format = c.format;
  if (format == "iso2709" || format == "marc21") {
    return CheckIso2709(text, c.extra != nullptr && std::string_view(c.extra) == "--iso-lines", mfns, capped);
  }
  if (format == "marcxml") {
    // The frame (the command line's; the records alone when written straight), a record
    // element for each record, and only the control bytes XML holds.
    constexpr std::string_view kStart = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection";
    const bool framed = text.substr(0, 5) == "<?xml";
    if (framed && text.substr(0, kStart.size()) != kStart && !capped) return "MARCXML without its collection";
    if (framed && !capped && (text.size() < 14 || text.substr(text.size() - 14) != "</collection>\n")) {
      return "MARCXML not closed";
    }
    if (!framed && !text.empty() && text.substr(0, 9) != "<record>\n") return "MARCXML records without their frame";
    int64_t records = 0;
    for (size_t at = text.find("\n<record>\n"); at != std::string_view::npos; at = text.find("\n<record>\n", at + 1)) ++records;
    if (records > mfns) return std::to_string(records) + " MARCXML records out of " + std::to_string(mfns) + " MFNs";
    for (const char ch : text) {
      if (static_cast<uint8_t>(ch) < 0x20 && ch != '\n' && ch != '\t') return "MARCXML holds a control byte";
    }
    return "";
  }
  if (format == "mij") {
    if (capped) text = text.substr(0, text.rfind('\n') + 1);
    int64_t records = 0;
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find('\n', start);
      if (end == std::string_view::npos) return "MARC-in-JSON does not end with a line end";
      ++records;
      const std::string_view line = text.substr(start, end - start);
      if (std::string problem = CheckJsonLine(line); !problem.empty()) return "MARC-in-JSON line: " + problem;
      const std::string leader = LeaderOfMijLine(line);
      if (leader.size() != 24 || leader[17] != '7') return "MARC-in-JSON without its leader";
      start = end + 1;
    }
    if (records > mfns) return std::to_string(records) + " MARC-in-JSON records out of " + std::to_string(mfns) + " MFNs";
    return "";
  }
  if (capped) text = text.substr(0, text.rfind('\n') + 1);
  int64_t records = 0;
  size_t line_start = 0;
  while (line_start < text.size()) {
    size_t end = text.find('\n', line_start);
    if (end == std::string::npos) return "the output does not end with a line end";
    const std::string_view line = text.substr(line_start, end - line_start);
    if (std::string_view(c.format) == "jsonl") {
      ++records;
      if (std::string problem = CheckJsonLine(line); !problem.empty()) return "JSON line " + std::to_string(records) + ": " + problem;
      if (std::string_view(c.encoding) == "raw") {
        for (char ch : line) {
          if (static_cast<uint8_t>(ch) >= 0x80) return "a raw JSON line holds a byte above 7Fh";
        }
      }
    } else if (line.rfind("--- MFN ", 0) == 0) {
      ++records;
    }
    line_start = end + 1;
  }
  if (records > mfns) return std::to_string(records) + " records out of " + std::to_string(mfns) + " MFNs";
  // Whatever the encoding, but raw, the output is safe to show on a terminal: JSON too.
  if (std::string_view(c.encoding) != "raw") {
    if (std::string problem = CheckTerminalSafe(text); !problem.empty()) return std::string(c.format) + ": " + problem;
  }
  return "";
}

inline std::vector<std::string> DumpCaseArgs(const DumpCase& c) {
  std::vector<std::string> args = {std::string("--format=") + c.format, std::string("--encoding=") + c.encoding};
  if (c.extra != nullptr) args.push_back(c.extra);
  return args;
}

// One export of the first MFNs as the program runs it, on several threads in chunks or on one:
// the text, what ended it and the notes.
struct DirectExport {
  std::string text;
  std::string ending;
  std::string notes;
};

inline DirectExport ExportFirstMfns(const DumpOptions& asked, const DatabaseHandle& opened, const TextEncoder& encoder,
                                    int64_t to, bool threads) {
  DirectExport result;
  DumpOptions options = asked;
  DumpNotes notes;
  options.notes = &notes;
  auto db = std::make_unique<DatabaseHandle>(opened);
  RecordWindows windows;
  OpenRecordWindows(*db, &windows);
  OutputBuffer out;
  OpenOutputToText(&out, &result.text, kMinOutputBufferSize);
  try {
    if (threads) {
      DumpRecordsInParallel(1, to, kParallelThreads, kParallelChunkMfns, options, *db, windows, encoder, out);
    } else {
      WholeRecord record;
      DumpRecords(1, to, options, *db, windows, encoder, record, out);
    }
  } catch (const RunTimeError& error) {
    result.ending = std::to_string(error.code) + " at " + std::to_string(error.place) + ": " + error.detail;
  }
  FlushOutput(out);
  std::ostringstream said;
  PrintNotes(notes, said);
  result.notes = said.str();
  return result;
}

// The same export in small chunks on several threads gives, byte for byte, what one thread
// gives: the same records, the same end at the same damaged record, the same notes.
inline std::string CompareParallelDump(const DumpCase& c, const std::string& database) {
  std::vector<std::string> args = DumpCaseArgs(c);
  args.push_back(database);
  const DumpOptions options = ParseDumpOptions(args);
  TextEncoder encoder;
  if (options.action != DumpAction::kDump) return "the export's options are refused: " + options.problem;
  if (OpenTextEncoder(options.encoding, &encoder) != 0) return std::string("no encoder for ") + c.encoding;
  auto db = std::make_unique<DatabaseHandle>();
  ShortText directory, base;
  TakeDatabaseArgument(options.database, &directory, &base);
  try {
    OpenDatabase(directory, base, *db);
  } catch (const RunTimeError&) {
    DosClose(&db->MstFile);
    DosClose(&db->XrfFile);
    return "";  // the export itself says why, checked above
  }
  std::string problem;
  if (db->LayoutTold) {
    const int64_t to = std::min<int64_t>(LastMfn(*db), kParallelMfns);
    const DirectExport three = ExportFirstMfns(options, *db, encoder, to, true);
    const DirectExport one = ExportFirstMfns(options, *db, encoder, to, false);
    const std::string where = std::string(c.format) + " " + c.encoding + " on threads: ";
    if (one.ending != three.ending) {
      problem = where + "threads ended with \"" + three.ending + "\", one thread with \"" + one.ending + "\"";
    } else if (one.text != three.text) {
      problem = where + "threads wrote another text than one";
    } else if (one.notes != three.notes) {
      problem = where + "threads noted \"" + three.notes + "\", one thread \"" + one.notes + "\"";
    }
  }
  CloseDatabase(*db);
  return problem;
}

// Which shares of the inputs run on threads and through the command line: a hash of a few
// bytes spread over the input and of its size, since a byte at a fixed place is 0 in most
// databases.
inline uint32_t InputHash(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u ^ static_cast<uint32_t>(size);
  for (size_t k = 0; k < 8 && size > 0; ++k) h = (h ^ data[size * k / 8]) * 16777619u;
  return h;
}

// What one export gave: its exit code, its output (stopped at kDumpTextLimit) and its standard
// error.
struct ExportOutcome {
  int code = 0;
  std::string err;
  bool capped = false;
};

// Kept from run to run: the output's buffer and text, so that no run allocates them again.
struct DumpScratch {
  OutputBuffer out;
  std::string text;
  WholeRecord record;
  RecordWindows windows;
};
inline DumpScratch& TheDumpScratch() {
  static DumpScratch scratch;
  return scratch;
}

// The export as zempo-dump runs it, from its command line.
inline ExportOutcome ExportByCommandLine(const DumpCase& c, const std::string& database, int64_t from, int64_t to,
                                         std::string* text) {
  std::vector<std::string> args = DumpCaseArgs(c);
  for (std::string arg : {database, std::to_string(from), std::to_string(to)}) args.push_back(arg);
  OutputBuffer& out = TheDumpScratch().out;
  OpenOutputToText(&out, text, kMinOutputBufferSize);
  out.text_limit = kDumpTextLimit;
  std::ostringstream err;
  ExportOutcome outcome;
  outcome.code = RunDump(args, out, err);
  outcome.err = err.str();
  outcome.capped = out.closed;
  return outcome;
}

// The options and the encoder of each case, made once a process: the same for every input.
struct CaseSetup {
  DumpOptions options;
  TextEncoder encoder;
};
inline const CaseSetup& SetupOf(const DumpCase& c, const std::string& database) {
  constexpr size_t kCases = sizeof kDumpCases / sizeof kDumpCases[0];
  static std::unique_ptr<CaseSetup> made[kCases];
  const auto k = static_cast<size_t>(&c - kDumpCases);
  if (!made[k]) {
    made[k] = std::make_unique<CaseSetup>();
    std::vector<std::string> args = DumpCaseArgs(c);
    args.push_back(database);
    made[k]->options = ParseDumpOptions(args);
    if (made[k]->options.action != DumpAction::kDump || OpenTextEncoder(made[k]->options.encoding, &made[k]->encoder) != 0) {
      std::abort();
    }
  }
  return *made[k];
}

// The same export without the command line: the case's options and encoder made once, then
// the database opened and the range written as RunDump does it (the range cut to the valid
// MFNs, one thread, a layout that cannot be told refused, the notes and the report said).
inline ExportOutcome ExportDirectly(const DumpCase& c, const std::string& database, int64_t from, int64_t to,
                                    std::string* text) {
  const CaseSetup& setup = SetupOf(c, database);
  DumpOptions options = setup.options;
  DumpNotes notes;
  options.notes = &notes;
  DumpScratch& scratch = TheDumpScratch();
  OutputBuffer& out = scratch.out;
  OpenOutputToText(&out, text, kMinOutputBufferSize);
  out.text_limit = kDumpTextLimit;
  std::ostringstream err;
  ExportOutcome outcome;
  auto db = std::make_unique<DatabaseHandle>();
  try {
    ShortText directory, base;
    TakeDatabaseArgument(options.database, &directory, &base);
    OpenDatabase(directory, base, *db);
    if (!db->LayoutTold) RunError(dos_error::kDiskRead, error_place::kUnknownLayout, "the layout cannot be told");
    OpenRecordWindows(*db, &scratch.windows);
    const int64_t first = std::max<int64_t>(from, 1);
    const int64_t last = std::min<int64_t>(to, LastMfn(*db));
    DumpRecords(first, last, options, *db, scratch.windows, setup.encoder, scratch.record, out);
    FlushOutput(out);
    PrintNotes(notes, err);
    CloseDatabase(*db);
  } catch (const RunTimeError& error) {
    try {
      FlushOutput(out);
    } catch (const RunTimeError&) {
    }
    PrintNotes(notes, err);
    err << RunTimeErrorReport(error);
    outcome.code = error.code;
    DosClose(&db->MstFile);
    DosClose(&db->XrfFile);
  }
  outcome.err = err.str();
  outcome.capped = out.closed;
  return outcome;
}

// One input in this many goes through the whole command line; the others straight to the
// records, which is where the input makes a difference.
constexpr uint32_t kCommandLineShare = 8;

inline std::string FuzzDump(const uint8_t* data, size_t size) {
  const DatabaseBytes in = SplitDatabaseInput(data, size);
  const std::string dir = FuzzFolder() + "/";
  WriteWhole(dir + "F.MST", in.mst);
  WriteWhole(dir + "F.XRF", in.xrf);
  const int32_t next_mfn = in.mst.empty() ? 1 : Int32At(in.mst, 4);
  const int free_fd = LowestFreeFd();
  const DumpCase& c = DumpCaseOf(data, size);
  const uint32_t hash = InputHash(data, size);
  {
    int64_t from = 1, to = FirstMfnsOf(c);
    if (c.around_next_mfn) {
      from = std::max<int64_t>(static_cast<int64_t>(next_mfn) - kAroundNextMfn, INT32_MIN);
      to = std::min<int64_t>(static_cast<int64_t>(next_mfn) + kAroundNextMfn, INT32_MAX);
    }
    std::string& text = TheDumpScratch().text;
    text.clear();
    ExportOutcome outcome;
    try {
      outcome = hash / kParallelShare % kCommandLineShare == 0 ? ExportByCommandLine(c, dir + "F", from, to, &text)
                                                               : ExportDirectly(c, dir + "F", from, to, &text);
    } catch (const std::exception& e) {
      return std::string("exception: ") + e.what();
    } catch (...) {
      return "the export let something through";
    }
    const int code = outcome.code;
    const std::string& err_text = outcome.err;
    const std::string where = std::string(c.format) + " " + c.encoding + ": ";
    // A master file that asks for another layout (MasterType not 0) and whose records fit none
    // is refused at opening, whatever blocks it holds: nothing written, the cause said.
    const bool layout_refused = in.mst.size() >= 16 && Int32At(in.mst, 12) >> 16 != 0 &&
                                err_text.find("Runtime error 100 at 000A:0018.") != std::string::npos;
    if (code == 100 && layout_refused) {
      if (!text.empty()) return where + "a refused layout wrote " + std::to_string(text.size()) + " bytes";
    } else if (code == 100) {
      if (in.xrf.size() % kBlockSize == 0 && in.mst.size() % kBlockSize == 0 && in.xrf.size() >= kBlockSize) {
        // Whole blocks in both files: only a cross-reference block past the file's end explains it.
        const int64_t last_mfn_held = static_cast<int64_t>(in.xrf.size() / kBlockSize) * 127;
        if (std::min<int64_t>(to, static_cast<int64_t>(next_mfn) - 1) <= last_mfn_held) {
          return where + "run-time error 100 with every block there: " + err_text;
        }
      }
      // Notes about what a format leaves out may come before the report's line.
      const std::string report = err_text;
      if (report.rfind("Runtime error 100 at ", 0) != 0 && report.find("\nRuntime error 100 at ") == std::string::npos) {
        return where + "the report reads \"" + report + "\"";
      }
    } else if (code != 0) {
      return where + "exit code " + std::to_string(code) + ": " + err_text;
    }
    const int64_t mfns = std::max<int64_t>(0, to - std::max<int64_t>(from, 1) + 1);
    if (!layout_refused) {
      if (text.size() > kDumpTextLimit) return where + "the output passed its limit";
      const bool capped = outcome.capped;
      if (std::string problem = CheckDumpOutput(c, text, mfns, capped); !problem.empty()) return where + problem;
    }
  }
  if (hash % kParallelShare == 0) {
    if (std::string parallel = CompareParallelDump(c, dir + "F"); !parallel.empty()) return parallel;
  }
  if (LowestFreeFd() != free_fd) return "a file was left open";
  return "";
}

}  // namespace fuzz
