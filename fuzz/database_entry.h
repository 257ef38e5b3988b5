// Fuzz entry: a master file and a cross-reference file from the input, opened as a database;
// every MFN from 0 to a bound past NextMfn (at most 300 of them, and the extreme MFNs) read
// with ReadRecord, compared with a plain reading of the files' bytes, and listed into the
// emulated console; then both facts windows drawn. A run-time error ends a reading as it
// would end the program; the reading then goes on at the next MFN with the database opened
// afresh, as a start at that MFN would. Only error 100 can come of files that exist, and only
// where a cross-reference block is missing or a master-file block is there in part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "isis/database.h"
#include "isis/record_reader.h"
#include "platform/halt.h"
#include "present/facts_windows.h"
#include "present/record_display.h"
#include "reference_record.h"

namespace fuzz {

constexpr int32_t kMfnsReadInOrder = 300;
// Reopenings after run-time errors, at most, so that an input full of missing blocks stays
// quick.
constexpr int kReopenings = 8;

// The MFNs read: 0 up to a little past NextMfn in order, then the extremes.
inline std::vector<int32_t> MfnsToRead(int32_t next_mfn) {
  std::vector<int32_t> mfns;
  const int64_t last = std::min<int64_t>(std::max<int64_t>(next_mfn, 0) + 2, kMfnsReadInOrder);
  for (int64_t m = 0; m <= last; ++m) mfns.push_back(static_cast<int32_t>(m));
  for (int64_t m : {static_cast<int64_t>(next_mfn) - 1, static_cast<int64_t>(next_mfn), int64_t{-1}, int64_t{INT32_MIN},
                    int64_t{INT32_MAX}}) {
    if ((m < 0 || m > last) && m >= INT32_MIN && m <= INT32_MAX) mfns.push_back(static_cast<int32_t>(m));
  }
  return mfns;
}

struct DatabaseRun {
  DatabaseBytes in;
  std::string dir;  // ends in "/"
  DatabaseHandle* db;
  int reopenings = 0;
};

inline bool PartialMasterBlock(const DatabaseRun& run) { return run.in.mst.size() % kBlockSize != 0; }

// Opens the database; the error number when it cannot be, checked against the files.
inline std::string Open(DatabaseRun& run, bool* opened) {
  *opened = false;
  DosClose(&run.db->MstFile);
  DosClose(&run.db->XrfFile);
  ResetDatabaseHandle(*run.db);
  try {
    OpenDatabase(MakeText(run.dir), MakeText("F"), *run.db);
  } catch (const RunTimeError& error) {
    // Opening loads master-file blocks 1 and 2 and cross-reference block 1.
    const bool explained = error.code == 100 && (run.in.xrf.size() < kBlockSize ||
                                                 (PartialMasterBlock(run) && run.in.mst.size() < 2 * kBlockSize));
    if (!explained) return "opening ended with run-time error " + std::to_string(error.code) + ": " + error.detail;
    return "";
  }
  const DatabaseHandle& db = *run.db;
  if (!run.in.mst.empty() && NextMfn(db) != Int32At(run.in.mst, 4)) return "NextMfn is not the control record's";
  if (run.in.mst.empty() && NextMfn(db) != 1) return "an empty master file does not read as NextMfn 1";
  *opened = true;
  return "";
}

inline std::string ReadAndList(DatabaseRun& run, int32_t mfn, bool* ended) {
  *ended = false;
  DatabaseHandle& db = *run.db;
  const ReferenceRecord want = ReadReference(run.in.mst, run.in.xrf, NextMfn(db), db.Layout, mfn);
  const auto file_visits = [&db] {
    return db.MstFile.counters.reads + db.MstFile.counters.seeks + db.XrfFile.counters.reads +
           db.XrfFile.counters.seeks;
  };
  const long before = file_visits();
  try {
    ReadRecord(mfn, false, db);
  } catch (const RunTimeError& error) {
    *ended = true;
    const bool explained = error.code == 100 && (want.xrf_block_missing || PartialMasterBlock(run));
    if (!explained) {
      return "MFN " + std::to_string(mfn) + " ended with run-time error " + std::to_string(error.code) + ": " +
             error.detail;
    }
    return "";
  }
  if (want.xrf_block_missing) return "MFN " + std::to_string(mfn) + " read although its cross-reference block is missing";
  if (want.out_of_range && file_visits() != before) {
    return "MFN " + std::to_string(mfn) + " is out of range but a file was read";
  }
  if (std::string difference = CompareWithReference(want, db); !difference.empty()) {
    return "MFN " + std::to_string(mfn) + ": " + difference;
  }
  ShowRecord(db);
  return CheckMachine();
}

inline std::string FuzzDatabase(const uint8_t* data, size_t size) {
  static DatabaseHandle handle;  // 20 KiB: no stack of a fuzzer's thread is asked for that
  DatabaseRun run{SplitDatabaseInput(data, size), FuzzFolder() + "/", &handle};
  WriteWhole(run.dir + "F.MST", run.in.mst);
  WriteWhole(run.dir + "F.XRF", run.in.xrf);
  ScriptedHost host;
  host.SetFileStamp(FileStamp{1998, 7, 14, 9, 30, 0});
  std::string failure;
  try {
    StartModules(host);
    bool opened = false;
    failure = Open(run, &opened);
    if (opened) {
      for (int32_t mfn : MfnsToRead(NextMfn(handle))) {
        bool ended = false;
        failure = ReadAndList(run, mfn, &ended);
        if (!failure.empty()) break;
        if (ended) {
          if (++run.reopenings > kReopenings) break;
          failure = Open(run, &opened);
          if (!failure.empty() || !opened) break;
        }
      }
    }
    if (failure.empty() && opened) {
      ShowFactsWindow(handle);
      ShowSpaceWindow(handle);
      failure = CheckMachine();
    }
  } catch (const RunTimeError& error) {
    failure = "run-time error " + std::to_string(error.code) + " outside any reading: " + error.detail;
  } catch (const ProgramExit& exit) {
    failure = "the program ended with code " + std::to_string(exit.code) + " though no key was read";
  } catch (const std::exception& e) {
    failure = std::string("exception: ") + e.what();
  }
  DosClose(&handle.MstFile);
  DosClose(&handle.XrfFile);
  return failure;
}

}  // namespace fuzz
