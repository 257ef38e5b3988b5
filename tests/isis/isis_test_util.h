// Helpers of the database access tests: a handle on the heap that closes its files whatever
// a test did, opening by a path stem, catching a run-time error, and file-access counts.
#pragma once

#include <memory>
#include <string>

#include "isis/database.h"
#include "platform/dos_file.h"
#include "platform/halt.h"
#include "text/short_text.h"

// The handle is some 20 KB; it lives on the heap and its files are closed at the end of the
// test, even when an opening failed halfway.
struct HandleBox {
  std::unique_ptr<DatabaseHandle> handle = std::make_unique<DatabaseHandle>();
  HandleBox() = default;
  HandleBox(const HandleBox&) = delete;
  HandleBox& operator=(const HandleBox&) = delete;
  ~HandleBox() {
    DosClose(&handle->MstFile);
    DosClose(&handle->XrfFile);
  }
  DatabaseHandle& operator*() { return *handle; }
  DatabaseHandle* operator->() { return handle.get(); }
};

// Opens "dir/base" as directory "dir/" and base name "base".
inline void OpenStem(const std::string& stem, DatabaseHandle& db) {
  const size_t slash = stem.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : stem.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? stem : stem.substr(slash + 1);
  OpenDatabase(MakeText(dir), MakeText(base), db);
}

struct Failure {
  int code = 0;  // 0 when nothing failed
  std::string detail;
};

template <typename Action>
Failure FailureOf(Action action) {
  try {
    action();
  } catch (const RunTimeError& error) {
    return Failure{error.code, error.detail};
  }
  return Failure{};
}

// Both files' accesses, added up.
inline DosFileCounters HandleCounters(const DatabaseHandle& db) {
  return DosFileCounters{db.MstFile.counters.opens + db.XrfFile.counters.opens,
                         db.MstFile.counters.reads + db.XrfFile.counters.reads,
                         db.MstFile.counters.seeks + db.XrfFile.counters.seeks};
}

// The handle's file accesses since the mark.
struct AccessMark {
  explicit AccessMark(const DatabaseHandle& handle) : db(handle), start(HandleCounters(handle)) {}
  const DatabaseHandle& db;
  DosFileCounters start;
  long reads() const { return HandleCounters(db).reads - start.reads; }
  long seeks() const { return HandleCounters(db).seeks - start.seeks; }
  long opens() const { return HandleCounters(db).opens - start.opens; }
  long all() const { return reads() + seeks() + opens(); }
};
