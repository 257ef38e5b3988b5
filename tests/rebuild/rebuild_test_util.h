// Helpers of the rebuild tests: a base's own index rebuilt from its select table and tables,
// and the differences between two dictionaries, term for term and posting for posting.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inverted/built_index.h"
#include "inverted/dictionary.h"
#include "inverted/postings.h"
#include "isis/database.h"
#include "rebuild/rebuild.h"
#include "support/temp_dir.h"

// A base under tests/data/bases: NAME/data/NAME.
inline std::string BasePath(const std::string& name) {
  return std::string(ZEMPORAL_TESTDATA_DIR) + "/../bases/" + name + "/data/" + name;
}

struct Rebuilt {
  std::unique_ptr<DatabaseHandle> db = std::make_unique<DatabaseHandle>();
  IndexTables tables;
  PreparedSelect select;
  BuiltIndex index;
  RebuildNotes notes;
  std::string error;
  ~Rebuilt() { CloseDatabase(*db); }
};

// Opens the base at `stem` and rebuilds its index from its own select table (or `fst`), with
// the tables found for it (or those named). False with `error` set.
bool RebuildBase(const std::string& stem, Rebuilt* out, const IndexTableFiles& named = {}, const std::string& fst = "",
                 int threads = 2);

// One line a difference: "only stored: KEY", "only rebuilt: KEY", "KEY: postings ...".
std::vector<std::string> DictionaryDifferences(InvertedFile& stored, InvertedFile& rebuilt, size_t most = 20);
