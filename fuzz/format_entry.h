// Fuzz entry: the formatting language, a format and a record together. The input: two bytes,
// the format's length (little-endian, cut to what follows); the format's text; one byte, the
// record's MFN; then fields, each a tag and a length (two bytes each, little-endian; the
// length cut to what follows) and its bytes, at most 64 fields. The format runs on no base:
// every file, ref, l and npost is refused, so no input reaches the disk. What must hold: a
// format compiles, or its error names a line and column inside the text; a compiled format
// runs, or its error names the record; the text stays within its limit; the same run again on
// the same FormatRun gives the same text and the same end (nothing of a run leaks into the
// next), unless the format asks for the date.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "format/format.h"

namespace fuzz {

constexpr int kFormatFuzzFields = 64;
// Loops end sooner than in a real run: a hang to the fuzzer is a loop past its steps.
constexpr int64_t kFormatFuzzSteps = 20000;

inline std::string FuzzFormat(const uint8_t* data, size_t size) {
  size_t at = 0;
  const auto take = [&](size_t n) {
    const uint8_t* p = data + at;
    at += std::min(n, size - at);
    return p;
  };
  size_t length = 0;
  if (size - at >= 2) {
    const uint8_t* b = take(2);
    length = static_cast<size_t>(b[0] | b[1] << 8);
  }
  length = std::min(length, size - at);
  const std::string text(reinterpret_cast<const char*>(take(length)), length);
  const int32_t mfn = at < size ? 1 + *take(1) : 1;
  std::vector<FormatField> fields;
  while (size - at >= 4 && fields.size() < kFormatFuzzFields) {
    const uint8_t* b = take(4);
    const int32_t tag = b[0] | b[1] << 8;
    const size_t n = std::min<size_t>(static_cast<size_t>(b[2] | b[3] << 8), size - at);
    fields.push_back(FormatField{tag, take(n), static_cast<int32_t>(n)});
  }

  CompiledFormat compiled;
  FormatError error;
  FormatPlace place;  // no base: nothing to read
  if (!CompileFormat(text, place, &compiled, &error)) {
    if (error.message.empty()) return "a compile error without a message";
    if (error.file != "<format>") return "a compile error names the file " + error.file;
    if (error.line < 1 || error.column < 1) return "a compile error without its line and column: " + error.message;
    int lines = 1;
    for (char c : text) lines += c == '\n';
    if (error.line > lines) return "a compile error past the format's last line: " + DescribeFormatError(error);
    return "";
  }
  FormatRecord record{mfn, true, fields.data(), static_cast<int32_t>(fields.size())};
  FormatRun run;
  run.step_limit = kFormatFuzzSteps;
  std::string first, second;
  FormatError first_error, second_error;
  const bool first_ok = RunFormat(compiled, record, &run, &first, &first_error);
  if (first.size() > static_cast<size_t>(kMaxFormatOutputBytes)) return "a record's text past the limit";
  if (!first_ok && (first_error.mfn != mfn || first_error.message.empty() || first_error.line != 0))
    return "a run-time error that does not name the record: " + DescribeFormatError(first_error);
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower.find("date") != std::string::npos) return "";
  const bool second_ok = RunFormat(compiled, record, &run, &second, &second_error);
  if (second_ok != first_ok || second != first) return "the same run again gave another text";
  if (!first_ok && second_error.message != first_error.message) return "the same run again ended otherwise";
  return "";
}

}  // namespace fuzz
