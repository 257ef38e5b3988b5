// Fuzz entry: the same master and cross-reference files as the database entry (the same input
// layout), through zempo-dump's reading and one export into a string, chosen by the input's
// last byte: the listing in code page 437, UTF-8 or Latin-1, JSON Lines in UTF-8, raw, or cp850 with subfields,
// ISO 2709 in UTF-8 or in 80-byte lines of cp1252, over the first MFNs or those around
// NextMfn. Every ISO 2709 record is whole. The dump
// ends cleanly or with run-time error 100 where a block is missing or there in part. Every
// JSON line parses; every listing and JSON output but raw is safe on a terminal (well-formed
// UTF-8 without C0, C1 or bidirectional controls); the raw JSON is
// plain ASCII; no more lines come out than MFNs were asked for; and, for one input in
// kParallelShare, a range for several threads gives what one thread gives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "dump/dump_run.h"
#include "dump/iso2709_format.h"
#include "dump/parallel_dump.h"
#include "fuzz_support.h"
#include "text_checks.h"

namespace fuzz {

struct DumpCase {
  const char* format;
  const char* encoding;
  bool around_next_mfn;  // else MFNs 1 to `last`
  int last;
  const char* extra;  // one more option, or nullptr
};

// One export an input, chosen by its last byte: each run pays for one. Few MFNs for JSON and
// ISO 2709: a damaged record's whole fields may run over the whole file, and every line is
// kept for the checks.
constexpr DumpCase kDumpCases[] = {
    {"listing", "cp437", false, 30, nullptr},
    {"listing", "utf8", false, 30, nullptr},
    {"listing", "latin1", false, 30, nullptr},
    {"jsonl", "utf8", false, 30, nullptr},
    {"jsonl", "raw", true, 0, nullptr},
    {"jsonl", "cp850", false, 30, "--subfields"},
    {"iso2709", "utf8", false, 30, nullptr},
    {"iso2709", "cp1252", true, 0, "--iso-lines"},
};
// One input in this many also checks that several threads give what one gives.
constexpr int kParallelShare = 64;

inline const DumpCase& DumpCaseOf(const uint8_t* data, size_t size) {
  constexpr size_t kCases = sizeof kDumpCases / sizeof kDumpCases[0];
  return kDumpCases[size == 0 ? 0 : data[size - 1] % kCases];
}

// ISO 2709 records one after the other: each opens with its five-digit length, which lands on
// the record terminator 1Dh; its base address of data lies within it. With --iso-lines each
// record is cut into lines of 80 bytes, the last one shorter, each ended by CR LF; a field's
// own bytes may hold CR and LF, so the lines are taken by the record's length, not found.
inline std::string CheckIso2709(std::string_view text, bool in_lines, int64_t mfns) {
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
    if (text.size() - at < 24) return "an ISO 2709 record shorter than its leader";
    if (!number(text.substr(at, 5), &length) || !number(text.substr(at + 12, 5), &base)) {
      return "an ISO 2709 leader without its numbers";
    }
    if (length < 26) return "an ISO 2709 record length below its leader's";
    if (in_lines) {
      record.clear();
      while (record.size() < length) {
        const size_t piece = std::min<size_t>(length - record.size(), kIsoLineWidth);
        if (text.size() - at < piece + 2 || text.substr(at + piece, 2) != "\r\n") return "an ISO 2709 line without CR LF";
        record.append(text.substr(at, piece));
        at += piece + 2;
      }
    } else {
      if (length > text.size() - at) return "an ISO 2709 record length past the output";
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

inline std::string CheckDumpOutput(const DumpCase& c, const std::string& text, int64_t mfns) {
  if (std::string_view(c.format) == "iso2709") {
    return CheckIso2709(text, c.extra != nullptr && std::string_view(c.extra) == "--iso-lines", mfns);
  }
  int64_t records = 0;
  size_t line_start = 0;
  while (line_start < text.size()) {
    size_t end = text.find('\n', line_start);
    if (end == std::string::npos) return "the output does not end with a line end";
    const std::string_view line(text.data() + line_start, end - line_start);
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

struct DumpRun {
  int code;
  std::string text;
  std::string err;
};

inline DumpRun RunDumpToText(const std::vector<std::string>& args) {
  DumpRun run{0, {}, {}};
  OutputBuffer out;
  OpenOutputToText(&out, &run.text, kMinOutputBufferSize);
  std::ostringstream err;
  run.code = RunDump(args, out, err);
  run.err = err.str();
  return run;
}

// A range long enough for several threads gives, byte for byte, what one thread gives: the
// same records, the same end at the same damaged record.
inline std::string CompareParallelDump(const std::string& database) {
  const std::string range_end = std::to_string(kChunkMfns + 10);  // two chunks
  const DumpRun one = RunDumpToText({"--jobs=1", database, "1", range_end});
  const DumpRun three = RunDumpToText({"--jobs=3", database, "1", range_end});
  if (one.code != three.code) {
    return "three threads ended with " + std::to_string(three.code) + ", one with " + std::to_string(one.code);
  }
  if (one.text != three.text) return "three threads wrote another listing than one";
  if (one.err != three.err) return "three threads reported \"" + three.err + "\", one \"" + one.err + "\"";
  return "";
}

inline std::string FuzzDump(const uint8_t* data, size_t size) {
  const DatabaseBytes in = SplitDatabaseInput(data, size);
  const std::string dir = FuzzFolder() + "/";
  WriteWhole(dir + "F.MST", in.mst);
  WriteWhole(dir + "F.XRF", in.xrf);
  const int32_t next_mfn = in.mst.empty() ? 1 : Int32At(in.mst, 4);
  const int free_fd = LowestFreeFd();
  {
    const DumpCase& c = DumpCaseOf(data, size);
    int64_t from = 1, to = c.last;
    if (c.around_next_mfn) {
      from = std::max<int64_t>(static_cast<int64_t>(next_mfn) - 3, INT32_MIN);
      to = std::min<int64_t>(static_cast<int64_t>(next_mfn) + 3, INT32_MAX);
    }
    std::vector<std::string> args = {std::string("--format=") + c.format, std::string("--encoding=") + c.encoding};
    if (c.extra != nullptr) args.push_back(c.extra);
    for (std::string arg : {dir + "F", std::to_string(from), std::to_string(to)}) args.push_back(arg);
    std::string text;
    OutputBuffer out;
    OpenOutputToText(&out, &text, kMinOutputBufferSize);
    std::ostringstream err;
    int code = 0;
    try {
      code = RunDump(args, out, err);
    } catch (const std::exception& e) {
      return std::string("exception: ") + e.what();
    } catch (...) {
      return "RunDump let something through";
    }
    const std::string where = std::string(c.format) + " " + c.encoding + ": ";
    // A master file that asks for another layout (MasterType not 0) and whose records fit none
    // is refused at opening, whatever blocks it holds: nothing written, the cause said.
    const bool layout_refused = in.mst.size() >= 16 && Int32At(in.mst, 12) >> 16 != 0 &&
                                err.str().find("Runtime error 100 at 000A:0018.") != std::string::npos;
    if (code == 100 && layout_refused) {
      if (!text.empty()) return where + "a refused layout wrote " + std::to_string(text.size()) + " bytes";
    } else if (code == 100) {
      if (in.xrf.size() % kBlockSize == 0 && in.mst.size() % kBlockSize == 0 && in.xrf.size() >= kBlockSize) {
        // Whole blocks in both files: only a cross-reference block past the file's end explains it.
        const int64_t last_mfn_held = static_cast<int64_t>(in.xrf.size() / kBlockSize) * 127;
        if (std::min<int64_t>(to, static_cast<int64_t>(next_mfn) - 1) <= last_mfn_held) {
          return where + "run-time error 100 with every block there: " + err.str();
        }
      }
      // Notes about what a format leaves out may come before the report's line.
      const std::string report = err.str();
      if (report.rfind("Runtime error 100 at ", 0) != 0 && report.find("\nRuntime error 100 at ") == std::string::npos) {
        return where + "the report reads \"" + report + "\"";
      }
    } else if (code != 0) {
      return where + "exit code " + std::to_string(code) + ": " + err.str();
    }
    const int64_t mfns = std::max<int64_t>(0, to - std::max<int64_t>(from, 1) + 1);
    if (!layout_refused) {
      if (std::string problem = CheckDumpOutput(c, text, mfns); !problem.empty()) return where + problem;
    }
  }
  // By a byte from the middle: sizes cluster (every input cut at the longest allowed).
  if (size > 0 && data[size / 2] % kParallelShare == 0) {
    if (std::string parallel = CompareParallelDump(dir + "F"); !parallel.empty()) return parallel;
  }
  if (LowestFreeFd() != free_fd) return "a file was left open";
  return "";
}

}  // namespace fuzz
