// A base as the server holds it: opened once at start and shared by every session, read-only.
// Its master file through the same reader as the other programs; its terms through the stored
// inverted file when there is one, or else through a word index made at opening from every
// field's words (for small bases only: kMaxWordIndexEntries). Sessions run on threads of their
// own, and the reader's handle and windows are one per base, so every use of a base holds its
// lock.
// Searches of the word index take no lock; those of an inverted file take the base's; records
// are read through a small pool of readers of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "dump/text_encoding.h"
#include "isis/whole_record.h"
#include "inverted/built_index.h"
#include "inverted/inverted_file.h"
#include "isis/database.h"
#include "rebuild/index_tables.h"
#include "serve/base_table.h"

// The word index's size limit: entries (word, tag, MFN). A base past it is searched through
// nothing until it has an inverted file; the server says so at start.
constexpr size_t kMaxWordIndexEntries = size_t{4} << 20;
// The words of the word index: letters and digits (every byte from 80h up counts as a
// letter), ASCII folded to upper case, at most this long.
constexpr int kMaxWordLength = 60;

// One place of a word: the record and the field's tag.
struct WordPlace {
  int32_t mfn;
  int16_t tag;
};

// A distinct word and its places, places[first] to places[first + count - 1], by MFN; and
// its records, mfns[first_mfn] on, mfn_count of them, each once (what "any" finds).
struct WordSlot {
  uint32_t text;  // offset into WordIndex::text
  uint8_t length;
  uint32_t first;
  uint32_t count;
  uint32_t first_mfn;
  uint32_t mfn_count;
};

struct WordIndex {
  std::string text;
  std::vector<WordSlot> words;    // by word
  std::vector<WordPlace> places;  // grouped by word, each group by MFN then tag
  std::vector<int32_t> mfns;      // grouped by word, ascending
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

// One more reader of a base's master file, so that fetches of several sessions run at once.
struct RecordReader {
  std::unique_ptr<DatabaseHandle> db;
  RecordWindows windows;
  WholeRecord scratch;
  // `lock` guards the inverted file (whose walks keep their place in the handle) and, with
  // `db`, `windows` and `scratch`, reader 0; `readers` are the others, each with its own lock.
  // The word index is never written after opening and needs none.
  std::mutex lock;
  std::vector<std::unique_ptr<RecordReader>> readers;
  std::atomic<unsigned> next_reader{0};
  std::mutex catalogue_lock;  // the display format's run keeps its state from record to record
};

// Readers a base keeps besides its own (at most this many, and no more than the processors).
constexpr unsigned kMaxExtraReaders = 15;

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
  std::unique_ptr<BuiltIndex> built;  // the index rebuilt from the select table, when `inv` reads it
  std::string rebuilt_from;           // that select table
  WordIndex words;
  // The base's upper-case table (isisuc.tab, found as a rebuild finds it; a-z without one):
  // keys were folded through it, so terms are too, in the inverted file and the word index.
  IndexTables tables;
  std::vector<std::string> prefixes;  // the key prefixes the dictionary holds, most used first
  std::vector<UseTarget> uses;        // the use attributes this base answers
  std::vector<std::pair<int, int>> brief_tags;
  // The base's own field table and display format (serve/base_catalogue.h), when it has them.
  std::unique_ptr<BaseCatalogue, void (*)(BaseCatalogue*)> catalogue{nullptr, nullptr};  // never null once open
  std::string note;  // what the opening has to say about a base it serves all the same
  int32_t last_mfn = 0;
  WholeRecord scratch;
  // `lock` guards the inverted file (whose walks keep their place in the handle) and, with
  // `db`, `windows` and `scratch`, reader 0; `readers` are the others, each with its own lock.
  // The word index is never written after opening and needs none.
  std::mutex lock;
  std::vector<std::unique_ptr<RecordReader>> readers;
  std::atomic<unsigned> next_reader{0};
  std::mutex catalogue_lock;  // the display format's run keeps its state from record to record
};

// Opens a base. False with the reason in `problem` (a missing file, a damaged inverted file,
// an unknown code page, a bad setting); nothing is left open then.
bool OpenServedBase(const BaseSpec& spec, ServedBase* base, std::string* problem);
void CloseServedBase(ServedBase* base);

// A term as the keys are made: through the base's upper-case table.
std::string FoldText(const ServedBase& base, std::string_view text);

// Tags "245,100-111" into ranges; false for anything else.
bool ParseTagList(const std::string& text, std::vector<std::pair<int, int>>* ranges);

// The target of a use attribute, or nullptr when the base does not answer it.
const UseTarget* FindUse(const ServedBase& base, int use);

// The names of the Bib-1 use attributes this program knows ("title" for 4), or nullptr.
const char* UseName(int use);
