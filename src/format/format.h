// The formatting language of the catalogues' display formats (.PFT) and select tables: a
// format is compiled once (CompileFormat) into a program of plain records and run on each
// record (RunFormat) into an output text. Everyone outside src/format/ calls it only through
// this header.
//
// A format is outside input: it comes with the database. So:
// - `@file` and every other name of a file resolves inside the base's own tree only: the
//   master file's folder, and the folder above it when that folder is the `data/` of the web
//   layout (bases/NAME/{data,pfts,def}). Absolute names, `..` that leaves the tree and
//   symbolic links that lead out of it are refused. `getenv` gives an empty text. Nothing runs
//   a command or writes a file.
// - Every depth and count is bounded (the limits below). Past a limit the record's run ends
//   with an error that names the limit; the next record runs as usual.
//
// Errors: a format that does not parse gives its file, line and column; an error while
// running names the MFN. A construct of the language this interpreter does not carry out is an
// error naming it (at compile time when it can be told there), never a silent blank.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A record as the caller has it: each field's tag and bytes (not copied; valid during the
// run), in directory order.
struct FormatField {
  int32_t tag;
  const uint8_t* bytes;
  int32_t length;
};

struct FormatRecord {
  int32_t mfn = 0;
  bool active = true;  // false for a logically deleted record
  const FormatField* fields = nullptr;
  int32_t count = 0;
};

// Where a format comes from and which base it runs on.
struct FormatPlace {
  // The name given in messages (a file's path, or "<format>" for a text on a command line).
  std::string source_name = "<format>";
  // The folder of the master file and the base's name (without extension). Empty folder: no
  // file is reachable (`@file`, ref, l and npost are errors).
  std::string base_folder;
  std::string base_name;
  // The folder an `@file` of the format itself resolves from first (a format file's own
  // folder); empty means base_folder.
  std::string include_folder;
  // The language of the web layout's pfts/LANG/ folders, looked in first for an @file (then
  // pt, en, es and pfts/ itself).
  std::string language;
  // The upper-case table of the base (256 bytes) for mpu/mhu/mdu; empty: ASCII a-z only.
  std::string upper_case_table;
};

// Limits (each past-limit case an error of its own).
constexpr int kMaxFormatSourceBytes = 1 << 20;    // a format with all its @files
constexpr int kMaxFormatIncludeDepth = 8;         // @file inside @file
constexpr int kMaxFormatNesting = 128;            // parentheses, ifs, groups inside each other
constexpr int64_t kMaxFormatOutputBytes = 1 << 20;  // one record's output
constexpr int64_t kMaxFormatSteps = 4000000;      // statements and loop turns run for one record
constexpr int64_t kMaxFormatWorkBytes = 256 << 20;  // bytes written into any text for one record
constexpr int kMaxFormatRefDepth = 8;             // ref inside ref
constexpr int kMaxFormatProcFields = 4096;        // fields of a record after proc
constexpr int64_t kMaxFormatProcBytes = 1 << 20;  // bytes added by proc to one record

struct FormatError {
  std::string file;  // the format's file (or source_name)
  int line = 0;      // from 1; 0 for an error while running
  int column = 0;    // from 1, in bytes
  int32_t mfn = 0;   // the record of an error while running; 0 at compile time
  std::string message;
};

// "FILE:LINE:COLUMN: MESSAGE" or "MFN n: MESSAGE".
std::string DescribeFormatError(const FormatError& error);

struct FormatProgram;  // format_program.h
struct FormatMachine;  // format_run.cpp

// A compiled format: shared, read-only while it runs, so several threads may run it at once
// (each with a FormatRun of its own).
struct CompiledFormat {
  std::shared_ptr<const FormatProgram> program;
};

bool CompileFormat(std::string_view source, const FormatPlace& place, CompiledFormat* out, FormatError* error);

// Compiles formats that run one after another on each record (a select table's lines), each
// as CompileFormat does, all with one index of a record's fields: run with
// FormatRun::same_record, a format of the set takes the index an earlier one made of the
// record instead of making its own. On an error `failed` is the format's place in `sources`.
bool CompileFormatSet(const std::vector<std::string_view>& sources, const FormatPlace& place,
                      std::vector<CompiledFormat>* out, size_t* failed, FormatError* error);

// What one thread keeps from record to record: buffers, variables, the open bases of ref, l
// and npost. Reused, it allocates nothing once its buffers have grown.
struct FormatRun {
  FormatRun();
  ~FormatRun();
  FormatRun(FormatRun&&) noexcept;
  FormatRun& operator=(FormatRun&&) noexcept;
  std::unique_ptr<FormatMachine> machine;
  // Steps a record may take: kMaxFormatSteps, or fewer for a caller that wants a loop to end
  // sooner (the fuzz target).
  int64_t step_limit = kMaxFormatSteps;
  // The caller's word that the next RunFormat is on the record of the last one, its fields
  // unchanged (the same FormatField array, the same bytes): a format of the same set
  // (CompileFormatSet) then keeps the index of the record's fields the last one made.
  bool same_record = false;
};

// Runs the format on one record, appending its text to `out`. On an error the text written so
// far stays in `out` and `error` names the MFN; the next call runs afresh.
bool RunFormat(const CompiledFormat& format, const FormatRecord& record, FormatRun* run, std::string* out,
               FormatError* error);
