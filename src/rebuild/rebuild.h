// The rebuild of a base's index from its select table: every active record through each line's
// format (the formatting language, src/format/), the output taken by the line's technique into
// keys (key_maker.h), the keys gathered into a dictionary in memory (inverted/built_index.h)
// that lookups, walks and queries read as they read a stored one.
//
// Records marked deleted (logically or physically) and absent ones make no key. A record that
// the cross-reference file flags as modified or new since the last inversion is indexed as it
// is now: a rebuild indexes what the records hold. A base without a select table is indexed by
// every word of every field (subfield marks taken as blanks), each posted under its field's
// tag and occurrence.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/format.h"
#include "inverted/built_index.h"
#include "isis/database.h"
#include "rebuild/index_builder.h"
#include "rebuild/index_tables.h"
#include "rebuild/key_maker.h"
#include "rebuild/select_table.h"

// A select table made ready to run: each line's format compiled.
struct PreparedSelect {
  SelectTable Table;
  std::vector<CompiledFormat> Formats;  // one a line
  bool EveryWord = false;               // no select table: every word of every field
};

// Compiles every line's format for the base whose master file is `directory` + `base`. False
// with `error` naming the select table's line and the format's fault.
bool PrepareSelectTable(const SelectTable& table, const std::string& directory, const std::string& base,
                        const IndexTables& tables, PreparedSelect* prepared, std::string* error);
// The select table of a base without one.
void PrepareEveryWord(PreparedSelect* prepared);

// What one record makes: its keys added to `batch`. `run` and `scratch` are the thread's own.
// Returns false when a line's format failed on the record (`error` says how); the other
// lines' keys are made all the same.
bool IndexOneRecord(const PreparedSelect& select, const IndexTables& tables, const FormatRecord& record,
                    FormatRun* run, std::string* scratch, KeyBatch* batch, FormatError* error);

struct RebuildSettings {
  int Threads = 0;  // 0: one a processor, at most 16
  int TreeOneKeyLength = 16;
  // Called on the calling thread about every 20 ms with the records read so far and how many
  // there are; returning false stops the rebuild.
  std::function<bool(int64_t done, int64_t total)> Progress;
};

struct RebuildNotes {
  int64_t Records = 0;        // indexed
  int64_t Left = 0;           // deleted or absent, left out
  int64_t FormatErrors = 0;   // records on which a line's format failed
  std::string FirstFormatError;
  bool Stopped = false;       // Progress said stop: the index is not made
};

// Rebuilds the index of the open database `db` (its files are opened again by each thread).
// False when stopped (notes->Stopped) or when nothing could be made (`error`).
bool RebuildIndex(const DatabaseHandle& db, const PreparedSelect& select, const IndexTables& tables,
                  const RebuildSettings& settings, BuiltIndex* index, RebuildNotes* notes, std::string* error);
