// The bases a server offers, as its command line names them: NAME=PATH, or a file of such
// lines. A name is what a client asks for (the Z39.50 database name, the first part of an SRU
// path); a path names a master file as both other programs take it. Nothing that is not named
// here is ever opened or served.
//
// A line of a base file: `NAME=PATH` and then settings of that base, each `KEY=VALUE`:
//   encoding=CODEPAGE     the records' code page (as zempo-dump's --encoding; default cp437)
//   use.N=TARGETS         what Bib-1 use attribute N searches (TARGETS: key prefixes such as
//                         TW_,TI_ for an inverted file; tags such as 245 or 600-651 for a base
//                         searched through its word index; "-" for nothing)
//   brief=TAGS            the fields of the element set B (245,100-111)
// Blank lines and lines starting with # are skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr size_t kMaxBases = 64;
constexpr size_t kMaxBaseNameLength = 64;
constexpr size_t kMaxBaseFileBytes = 1 << 20;

struct BaseSetting {
  std::string key;
  std::string value;
};

struct BaseSpec {
  std::string name;
  std::string path;
  std::vector<BaseSetting> settings;
};

// Letters, digits, '_', '-' and '.', not starting with '.', at most kMaxBaseNameLength bytes:
// a name that fits in a URL path and a Z39.50 database name without escaping.
bool ValidBaseName(std::string_view name);

// One NAME=PATH [KEY=VALUE ...] text (the settings separated by blanks). False with the
// reason in `problem`.
bool ParseBaseSpec(std::string_view text, BaseSpec* spec, std::string* problem);

// The lines of a base file (its text); each problem names the line. Appends to `specs`.
bool ParseBaseFile(std::string_view text, std::vector<BaseSpec>* specs, std::string* problem);

// Every name once, at most kMaxBases of them.
bool CheckBaseTable(const std::vector<BaseSpec>& specs, std::string* problem);

// The value of a setting, or nullptr.
const std::string* FindSetting(const BaseSpec& spec, std::string_view key);
