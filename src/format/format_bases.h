// The bases a format reads besides its record: ref's records, l's and npost's inverted files.
// Each is opened at its first use in a run and kept open for the records after.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/format.h"
#include "format/format_program.h"

struct FormatBase;  // format_bases.cpp

struct FormatBases {
  FormatBases();
  ~FormatBases();
  FormatBases(FormatBases&&) noexcept;
  FormatBases& operator=(FormatBases&&) noexcept;
  std::vector<std::unique_ptr<FormatBase>> open;
};

// The base a format names: this one for an empty name, else NAME of the same tree (the web
// layout's bases/NAME/data/NAME). At most this many other bases are kept open at once.
constexpr int kMaxFormatOpenBases = 16;

// l (the MFN of the term's first posting, 0 when the term is absent) and npost (its
// postings). False with a message when the base or its inverted file cannot be read.
bool LookupBaseTerm(FormatBases& bases, const FormatProgram& program, std::string_view base, std::string_view key,
                    bool count, double* result, std::string* message);

// Reads record `mfn` of the base into `out` (valid until the next read at the same `depth`):
// 1 when it is an active record, 0 when there is none (deleted, absent, out of range), -1 with
// a message when the base cannot be read.
int ReadBaseRecord(FormatBases& bases, const FormatProgram& program, std::string_view base, int32_t mfn, int depth,
                   FormatRecord* out, std::string* message);
