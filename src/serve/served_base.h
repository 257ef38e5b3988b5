// A base as the server holds it: opened once at start and shared by every session, read-only.
// Its master file through the same reader as the other programs; its terms through the stored
// inverted file when there is one, or else through a word index made at opening from every
// field's words (for small bases only: kMaxWordIndexEntries). Sessions run on threads of their
// own, and the reader's handle and windows are one per base, so every use of a base holds its
// lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dump/text_encoding.h"
#include "dump/whole_fields.h"
#include "inverted/inverted_file.h"
#include "isis/database.h"
#include "serve/base_table.h"

// The word index's size limit: entries (word, tag, MFN). A base past it is searched through
// nothing until it has an inverted file; the server says so at start.
constexpr size_t kMaxWordIndexEntries = size_t{4} << 20;
// The words of the word index: letters and digits (every byte from 80h up counts as a
// letter), ASCII folded to upper case, at most this long.
constexpr int kMaxWordLength = 60;

struct WordIndexEntry {
  uint32_t word;    // offset into WordIndex::text
  uint8_t length;
  int16_t tag;
  int32_t mfn;
};

struct WordIndex {
  std::string text;
  std::vector<WordIndexEntry> entries;  // by word, then MFN
};

// What a Bib-1 use attribute searches in a base: key prefixes of an inverted file (an empty
// prefix is the keys without one), or ranges of tags of the word index. `everything` is the
// whole word index, or every prefix and the plain keys.
struct UseTarget {
  int use = 0;
  std::vector<std::string> prefixes;
  std::vector<std::pair<int, int>> tags;
  bool everything = false;
};

struct BaseCatalogue;

enum class TermSource : uint8_t { kNone, kInvertedFile, kWordIndex };

struct ServedBase {
  std::string name;
  std::string path;          // as named
  std::string stem;          // directory and base name, for the files beside the master file
  std::string encoding_name;
  std::unique_ptr<DatabaseHandle> db;
  RecordWindows windows;
  TextEncoder encoder;
  TermSource source = TermSource::kNone;
  std::unique_ptr<InvertedFile> inv;
  WordIndex words;
  std::vector<std::string> prefixes;  // the key prefixes the dictionary holds, most used first
  std::vector<UseTarget> uses;        // the use attributes this base answers
  std::vector<std::pair<int, int>> brief_tags;
  // The base's own field table and display format (serve/base_catalogue.h), when it has them.
  std::unique_ptr<BaseCatalogue, void (*)(BaseCatalogue*)> catalogue{nullptr, nullptr};  // never null once open
  std::string note;  // what the opening has to say about a base it serves all the same
  int32_t last_mfn = 0;
  WholeRecord scratch;
  std::mutex lock;
};

// Opens a base. False with the reason in `problem` (a missing file, a damaged inverted file,
// an unknown code page, a bad setting); nothing is left open then.
bool OpenServedBase(const BaseSpec& spec, ServedBase* base, std::string* problem);
void CloseServedBase(ServedBase* base);

// Tags "245,100-111" into ranges; false for anything else.
bool ParseTagList(const std::string& text, std::vector<std::pair<int, int>>* ranges);

// The target of a use attribute, or nullptr when the base does not answer it.
const UseTarget* FindUse(const ServedBase& base, int use);

// The names of the Bib-1 use attributes this program knows ("title" for 4), or nullptr.
const char* UseName(int use);
