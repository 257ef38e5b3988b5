// The tables an index is made with, beside its select table: the upper-case table (256 numbers,
// the byte each byte becomes in a key), the alphabet table (the byte values that make up words
// for the word techniques) and the stop words (one a line; words that make no key).
//
// Where they are found: isisuc.tab and isisac.tab beside the master file, else in the folders
// above it, up to three levels (the web system keeps one pair for every base, in the folder
// that holds the bases); else the built-in defaults: upper case a-z to A-Z and every other byte
// as it is; the alphabet A-Z, a-z, 0-9 and every byte from 80h up. Stop words only when a list
// is named (the stored indexes measured keep the words of their base's NAME.stw as keys). Every
// file is hostile input: bounded and checked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct IndexTables {
  uint8_t Upper[256];
  bool Alphabet[256];
  std::vector<std::string> StopWords;  // upper-cased through Upper, sorted, each once
  // Where each came from, for messages and F1 ("built-in" for a default).
  std::string UpperFrom = "built-in";
  std::string AlphabetFrom = "built-in";
  std::string StopWordsFrom = "none";
};

// The defaults, as described above.
void DefaultIndexTables(IndexTables* tables);

// Parse one table's text. False with `error` in plain words for a text that is not one.
bool ParseUpperTable(std::string_view text, uint8_t (&upper)[256], std::string* error);
bool ParseAlphabetTable(std::string_view text, bool (&alphabet)[256], std::string* error);
// Stop words are upper-cased through `upper`; blank lines are skipped.
bool ParseStopWords(std::string_view text, const uint8_t (&upper)[256], std::vector<std::string>* words,
                    std::string* error);
bool IsStopWord(const IndexTables& tables, const uint8_t* key, int length);

// The files named for a base, each empty for "find it": see above.
struct IndexTableFiles {
  std::string Upper;
  std::string Alphabet;
  std::string StopWords;
};

// Finds and reads the tables of the base whose master file is `directory_and_base` (path and
// base name). False with `error` naming the file for one that cannot be read or parsed.
bool LoadIndexTables(const std::string& directory_and_base, const IndexTableFiles& named, IndexTables* tables,
                     std::string* error);

// A file of the base's own, beside its master file (the name matched without regard to case):
// its path, or empty when there is none. `extension` with its dot.
std::string BesideMaster(const std::string& directory_and_base, const char* extension);

// Reads a whole file of at most `limit` bytes. False with `error` for one that is missing,
// unreadable or larger.
bool ReadSmallFile(const std::string& path, size_t limit, std::string* bytes, std::string* error);
