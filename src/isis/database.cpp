// The database handle: opening and closing both files, loading master-file blocks into the
// two-block window and cross-reference blocks into their buffer, and the control record.
// Every file operation is checked at once; a failure ends the program with the DOS error
// number and a line naming the file and the cause. Block numbers are 1-based; file positions
// are kept in 64 bits, so files beyond 2 GiB are addressed correctly.
#include "isis/database.h"

#include <cstring>
#include <string>

#include "platform/halt.h"

namespace {

// "a" to "z" become "A" to "Z"; every other byte, code page 437's accented letters
// included, stays as it is.
ShortText UpperText(const ShortText& text) {
  ShortText upper = text;
  for (int i = 0; i < upper.length; ++i) {
    if (upper.bytes[i] >= 'a' && upper.bytes[i] <= 'z') upper.bytes[i] = static_cast<uint8_t>(upper.bytes[i] - 0x20);
  }
  return upper;
}

[[noreturn]] void FileFailure(int code, uint32_t place, const std::string& name, const DosFile& file) {
  RunError(code, place, name + ": " + DosFailureText(code, file.cause));
}

void Check(int code, uint32_t place, const DosFile& file) {
  if (code != 0) FileFailure(code, place, file.path, file);
}

// The first `width` bytes of a text, zeros where it is shorter.
template <int width>
void WidthBytes(const ShortText& text, uint8_t (&out)[width]) {
  for (int k = 0; k < width; ++k) out[k] = k < text.length ? text.bytes[k] : 0;
}

}  // namespace

void ResetDatabaseHandle(DatabaseHandle& db) { db = DatabaseHandle{}; }

void OpenDatabase(const ShortText& directory, const ShortText& base, DatabaseHandle& db) {
  if (db.IsOpen) CloseDatabase(db);
  db.Directory = directory;
  db.BaseName = UpperText(base);
  db.LoadedMstBlock = 0;
  db.LoadedXrfBlock = 0;
  db.Layout = LeaderLayout::kClassic;
  db.PointerShift = 0;
  db.LayoutTold = true;

  // The base goes into the names as typed; only BaseName is upper-cased.
  const std::string stem = ToString(directory) + ToString(base);
  const std::string mst_name = stem + ".MST";
  const std::string xrf_name = stem + ".XRF";
  // Opened for reading only: nothing is ever written, and a database on read-only media or
  // with read-only files opens as well as any other.
  int code = DosOpen(mst_name, &db.MstFile);
  if (code != 0) FileFailure(code, error_place::kOpenMaster, mst_name, db.MstFile);
  code = DosOpen(xrf_name, &db.XrfFile);
  if (code != 0) FileFailure(code, error_place::kOpenCrossReference, xrf_name, db.XrfFile);
  // The size is measured once: the files do not change while they are browsed, and the end
  // test of every block load compares with it.
  Check(DosFileSize(db.MstFile, &db.MstSizeBytes), error_place::kSizeMaster, db.MstFile);

  LoadMstBlocks(1, db);
  LoadXrfBlock(1, db);
  ParseControlRecord(db);
  db.Leader.Mfn = 0;
  db.OpenedOnce = true;
  db.IsOpen = true;
  // Decided once, from the records themselves, before any record is read.
  const LayoutEvidence evidence{&db.MstFile, &db.XrfFile, db.Window, db.WindowBlock,
                                db.XrfBlock, db.LoadedXrfBlock, db.Control.NextMfn, db.Control.MasterType};
  const LayoutDecision decision = DecideLeaderLayout(evidence);
  db.Layout = decision.layout;
  db.PointerShift = decision.pointer_shift;
  db.LayoutTold = decision.told;
}

void CloseDatabase(DatabaseHandle& db) {
  if (!db.IsOpen) return;
  Check(DosClose(&db.MstFile), error_place::kCloseMaster, db.MstFile);
  Check(DosClose(&db.XrfFile), error_place::kCloseCrossReference, db.XrfFile);
  db.IsOpen = false;
}

int64_t LastMfn(const DatabaseHandle& db) { return LastMfn(db.Control.NextMfn); }

void LoadMstBlocks(int32_t block, DatabaseHandle& db) {
  if (block == db.LoadedMstBlock) return;
  db.LoadedMstBlock = block;
  db.WindowBlock = block;
  if (block < 1) {
    // No block of the file has a number below 1; such a window holds nothing.
    std::memset(db.Window, 0, sizeof db.Window);
    return;
  }
  const int64_t record = static_cast<int64_t>(block) - 1;
  if (DosRecordPosition(db.MstFile) != record || db.MstFile.position % kBlockSize != 0) {
    Check(DosSeekRecord(&db.MstFile, record), error_place::kSeekMaster, db.MstFile);
  }
  if (DosAtEnd(db.MstFile, db.MstSizeBytes)) {
    std::memset(db.Window, 0, sizeof db.Window);
    if (!db.OpenedOnce) {
      // An empty master file during the first opening: it reads as a database without
      // records whose next free place is just after the control record.
      db.Control = ControlRecord{0, 1, 1, 65, 0};
      StoreControlRecord(db);
    }
  } else {
    Check(DosReadRecord(&db.MstFile, db.Window), error_place::kReadMaster, db.MstFile);
  }
  if (!DosAtEnd(db.MstFile, db.MstSizeBytes)) {
    Check(DosReadRecord(&db.MstFile, db.Window + kBlockSize), error_place::kReadMaster, db.MstFile);
  } else {
    // Past the end of the file the window holds zeros, never the bytes of an earlier load,
    // so a record that runs off the end reads the same whatever was read before it.
    std::memset(db.Window + kBlockSize, 0, kBlockSize);
  }
}

void LoadXrfBlock(int32_t block, DatabaseHandle& db) {
  if (block == db.LoadedXrfBlock) return;
  const int64_t record = static_cast<int64_t>(block) - 1;
  if (DosRecordPosition(db.XrfFile) != record || db.XrfFile.position % kBlockSize != 0) {
    Check(DosSeekRecord(&db.XrfFile, record), error_place::kSeekCrossReference, db.XrfFile);
  }
  // No end test here: a cross-reference block the file lacks, wholly or in part, is an error.
  Check(DosReadRecord(&db.XrfFile, db.XrfBlock), error_place::kReadCrossReference, db.XrfFile);
  db.LoadedXrfBlock = block;
}

ShortText TakeBytes(int16_t position, int16_t count, const DatabaseHandle& db) {
  ShortText text;
  const int n = count > kShortTextCapacity ? kShortTextCapacity : count;
  for (int k = 0; k < n; ++k) {
    const int p = position + k;
    // Positions outside the window read as zeros rather than outside the buffer.
    AppendChar(text, p >= 1 && p <= kWindowSize ? db.Window[p - 1] : 0);
  }
  return text;
}

int32_t DecodeInt32(const ShortText& text) {
  uint8_t bytes[4];
  WidthBytes(text, bytes);
  return Int32At(bytes);
}

int16_t DecodeInt16(const ShortText& text) {
  uint8_t bytes[2];
  WidthBytes(text, bytes);
  return Int16At(bytes);
}

void ParseControlRecord(DatabaseHandle& db) {
  db.Control.CtlMfn = DecodeInt32(TakeBytes(1, 4, db));
  db.Control.NextMfn = DecodeInt32(TakeBytes(5, 4, db));
  db.Control.NextBlock = DecodeInt32(TakeBytes(9, 4, db));
  db.Control.NextOffset = DecodeInt16(TakeBytes(13, 2, db));
  db.Control.MasterType = DecodeInt16(TakeBytes(15, 2, db));
}

void StoreControlRecord(DatabaseHandle& db) {
  PutInt32(db.Window + 0, db.Control.CtlMfn);
  PutInt32(db.Window + 4, db.Control.NextMfn);
  PutInt32(db.Window + 8, db.Control.NextBlock);
  PutInt16(db.Window + 12, db.Control.NextOffset);
  PutInt16(db.Window + 14, db.Control.MasterType);
}

int64_t MstBlockCount(const DatabaseHandle& db) {
  int64_t bytes = 0;
  Check(DosFileSize(db.MstFile, &bytes), error_place::kSizeMaster, db.MstFile);
  return bytes / kBlockSize;
}

int64_t XrfBlockCount(const DatabaseHandle& db) {
  int64_t bytes = 0;
  Check(DosFileSize(db.XrfFile, &bytes), error_place::kSizeCrossReference, db.XrfFile);
  return bytes / kBlockSize;
}
