// Fuzz entries over a master file and a cross-reference file from the input, opened as a
// database. Each reads the MFNs the input names (MfnsToRead): the first few, the extremes
// around NextMfn and of the type, and a few that the input's last bytes pick, so that a
// mutation reaches any record without every run paying for hundreds.
// - database: each MFN read with ReadRecord and compared with a plain reading of the files'
//   bytes; an MFN out of range touches no file.
// - display: each MFN read and listed into the emulated console, then both facts windows
//   drawn once; the cursor stays on the screen.
// - ffi: as database, over inputs seeded from master files of the FFI layouts; besides, the
//   layout decided at opening agrees with the control record (an FFI layout only where its
//   MasterType names one, with that shift) and every opening of the same files decides the
//   same.
// A run-time error ends a reading as it would end the program; the reading then goes on at
// the next MFN with the database as the opening left it, as a start at that MFN would find
// it (a copy of the handle kept from the opening, which costs far less than opening the
// files again and gives the same; ffi opens them again to check that). Only error 100
// can come of files that exist, and only where a cross-reference block is missing or a
// master-file block is there in part.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "isis/database.h"
#include "isis/leader_layout.h"
#include "isis/record_reader.h"
#include "platform/halt.h"
#include "present/facts_windows.h"
#include "present/record_display.h"
#include "reference_record.h"

namespace fuzz {

// MFNs 0 to kFirstMfns - 1 in order, then kPickedMfns picked by the input.
constexpr int32_t kFirstMfns = 4;
constexpr int kPickedMfns = 3;
// Readings after run-time errors, at most, so that an input full of missing blocks stays
// quick.
constexpr int kReopenings = 8;

// The MFNs read: the first few in order, the ones `picks` names (two bytes each, taken modulo
// a little past NextMfn), then the extremes.
inline std::vector<int32_t> MfnsToRead(int32_t next_mfn, std::string_view picks = {}) {
  std::vector<int32_t> mfns;
  for (int32_t m = 0; m < kFirstMfns; ++m) mfns.push_back(m);
  const int64_t span = std::max<int64_t>(next_mfn, 0) + 2;
  for (size_t k = 0; k + 1 < picks.size() && k < 2 * kPickedMfns; k += 2) {
    const auto pick = static_cast<uint8_t>(picks[k]) | static_cast<uint8_t>(picks[k + 1]) << 8;
    mfns.push_back(static_cast<int32_t>(pick % span));
  }
  for (int64_t m : {static_cast<int64_t>(next_mfn) - 1, static_cast<int64_t>(next_mfn), int64_t{next_mfn} + 1,
                    int64_t{-1}, int64_t{INT32_MIN}, int64_t{INT32_MAX}}) {
    if (m >= 0 && m < kFirstMfns) continue;  // read already
    if (m >= INT32_MIN && m <= INT32_MAX) mfns.push_back(static_cast<int32_t>(m));
  }
  return mfns;
}

// The input's last bytes, which pick MFNs (they are the end of the master file, where a
// mutation changes nothing else that matters much).
inline std::string_view MfnPicks(const uint8_t* data, size_t size) {
  const size_t n = std::min<size_t>(size, 2 * kPickedMfns);
  return std::string_view(reinterpret_cast<const char*>(data + size - n), n);
}

enum class DatabaseCheck { kReader, kListing, kLayout };

struct DatabaseRun {
  DatabaseBytes in;
  std::string dir;  // ends in "/"
  DatabaseHandle* db;
  int reopenings = 0;
  bool decided = false;  // the first opening's decision is below
  LayoutDecision decision{};
};

inline bool PartialMasterBlock(const DatabaseRun& run) { return run.in.mst.size() % kBlockSize != 0; }

// The decision of the opening just made: one the control record allows, and the first
// opening's.
inline std::string CheckLayout(DatabaseRun& run) {
  const DatabaseHandle& db = *run.db;
  const bool ffi = db.Layout == LeaderLayout::kFfi || db.Layout == LeaderLayout::kFfiAligned;
  const auto type = static_cast<uint16_t>(db.Control.MasterType);
  // A shift only as the MasterType states it; the FFI layouts always with one, the classic and
  // padded ones with it or without.
  const bool stated_shift = (type & 0xFF) == 0 && db.PointerShift == type >> 8 && db.PointerShift >= 1 &&
                            db.PointerShift <= kLargestPointerShift;
  if (ffi && !stated_shift) {
    return "an FFI layout with shift " + std::to_string(db.PointerShift) + " was taken for MasterType " +
           std::to_string(type);
  }
  if (!ffi && db.PointerShift != 0 && !stated_shift) {
    return "shift " + std::to_string(db.PointerShift) + " was taken for MasterType " + std::to_string(type);
  }
  const LayoutDecision now{db.Layout, db.PointerShift, db.LayoutTold};
  if (!run.decided) {
    run.decided = true;
    run.decision = now;
    return "";
  }
  if (now.layout != run.decision.layout || now.pointer_shift != run.decision.pointer_shift ||
      now.told != run.decision.told) {
    return "opening the same files again decided another layout";
  }
  return "";
}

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
  // From here on both files are read from the input's bytes, which are what the files hold:
  // the opening read the files themselves, and the readings after it cost no system call.
  DosReadFromMemory(&run.db->MstFile, reinterpret_cast<const uint8_t*>(run.in.mst.data()),
                    static_cast<int64_t>(run.in.mst.size()));
  DosReadFromMemory(&run.db->XrfFile, reinterpret_cast<const uint8_t*>(run.in.xrf.data()),
                    static_cast<int64_t>(run.in.xrf.size()));
  const DatabaseHandle& db = *run.db;
  if (!run.in.mst.empty() && NextMfn(db) != Int32At(run.in.mst, 4)) return "NextMfn is not the control record's";
  if (run.in.mst.empty() && NextMfn(db) != 1) return "an empty master file does not read as NextMfn 1";
  *opened = true;
  return CheckLayout(run);
}

inline std::string ReadOne(DatabaseRun& run, int32_t mfn, bool list, bool* ended) {
  *ended = false;
  DatabaseHandle& db = *run.db;
  // The display entry checks what the listing does with a record; the reader's result is the
  // database entry's to check.
  static ReferenceRecord want;
  if (!list) ReadReferenceInto(want, run.in.mst, run.in.xrf, NextMfn(db), db.Layout, mfn, db.PointerShift);
  const bool out_of_range = mfn < 1 || mfn >= NextMfn(db);
  const bool xrf_block_missing =
      !out_of_range && static_cast<int64_t>(run.in.xrf.size()) < ((static_cast<int64_t>(mfn) - 1) / kXrfEntriesPerBlock + 1) * kBlockSize;
  const auto file_visits = [&db] {
    const DosFileCounters& m = db.MstFile.counters;
    const DosFileCounters& x = db.XrfFile.counters;
    return m.reads + m.seeks + m.memory_visits + x.reads + x.seeks + x.memory_visits;
  };
  const long before = file_visits();
  try {
    ReadRecord(mfn, false, db);
  } catch (const RunTimeError& error) {
    *ended = true;
    const bool explained = error.code == 100 && (xrf_block_missing || PartialMasterBlock(run));
    if (!explained) {
      return "MFN " + std::to_string(mfn) + " ended with run-time error " + std::to_string(error.code) + ": " +
             error.detail;
    }
    return "";
  }
  if (xrf_block_missing) return "MFN " + std::to_string(mfn) + " read although its cross-reference block is missing";
  if (out_of_range && file_visits() != before) {
    return "MFN " + std::to_string(mfn) + " is out of range but a file was read";
  }
  if (list) {
    ShowRecord(db);
    return CheckMachine();
  }
  if (std::string difference = CompareWithReference(want, db); !difference.empty()) {
    return "MFN " + std::to_string(mfn) + ": " + difference;
  }
  return "";
}

inline std::string RunDatabase(const uint8_t* data, size_t size, DatabaseCheck check) {
  const bool list = check == DatabaseCheck::kListing;
  static DatabaseHandle handle;  // 20 KiB: no stack of a fuzzer's thread is asked for that
  static DatabaseHandle as_opened;
  DatabaseRun run{SplitDatabaseInput(data, size), FuzzFolder() + "/", &handle};
  static const ScratchFile mst_file(run.dir + "F.MST");
  static const ScratchFile xrf_file(run.dir + "F.XRF");
  mst_file.Rewrite(run.in.mst);
  xrf_file.Rewrite(run.in.xrf);
  ScriptedHost host = ScriptedHost::Quick({});
  host.SetFileStamp(FileStamp{1998, 7, 14, 9, 30, 0});
  std::string failure;
  try {
    StartModules(host);
    bool opened = false;
    failure = Open(run, &opened);
    if (opened) {
      as_opened = handle;
      for (int32_t mfn : MfnsToRead(NextMfn(handle), MfnPicks(data, size))) {
        bool ended = false;
        failure = ReadOne(run, mfn, list, &ended);
        if (!failure.empty()) break;
        if (ended) {
          if (++run.reopenings > kReopenings) break;
          // The handle as the opening left it, files and all, is what opening them again
          // gives (the ffi target opens them again and checks that it decides the same).
          handle = as_opened;
        }
      }
    }
    if (check == DatabaseCheck::kLayout && failure.empty() && opened) {
      // Once more after the readings: what they loaded does not change the next decision.
      failure = Open(run, &opened);
    }
    if (list && failure.empty() && opened) {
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

inline std::string FuzzDatabase(const uint8_t* data, size_t size) {
  return RunDatabase(data, size, DatabaseCheck::kReader);
}
inline std::string FuzzDisplay(const uint8_t* data, size_t size) {
  return RunDatabase(data, size, DatabaseCheck::kListing);
}
inline std::string FuzzFfi(const uint8_t* data, size_t size) { return RunDatabase(data, size, DatabaseCheck::kLayout); }

}  // namespace fuzz
