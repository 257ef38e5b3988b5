// The one open CDS/ISIS database: the master file (.MST) and the cross-reference file (.XRF),
// the block window through which every master-file byte is read (two consecutive 512-byte
// blocks), one cross-reference block, the control record, and the current record that the
// record reader fills. Numbers in both files are little-endian two's complement, all signed.
// Positions in the window and in the field data are 1-based. Nothing here is allocated.
#pragma once

#include <cstdint>

#include "isis/file_format.h"
#include "isis/leader_layout.h"
#include "platform/dos_file.h"
#include "text/short_text.h"

constexpr int kWindowSize = 2 * kBlockSize;  // 1024
constexpr int kMaxDirectoryEntries = 200;
constexpr int kFieldDataSize = 8000;

struct ControlRecord {
  int32_t CtlMfn;
  int32_t NextMfn;
  int32_t NextBlock;
  int16_t NextOffset;
  int16_t MasterType;
};

struct FieldEntry {
  int16_t Tag;
  int16_t Position;  // 1-based in Data
  int16_t Length;
};

struct FieldTable {
  int16_t FillPosition;
  uint8_t FieldCount;
  uint8_t Data[kFieldDataSize];  // Data[0] is position 1
  FieldEntry Entries[kMaxDirectoryEntries];  // Entries[0] is entry 1
};

struct DatabaseHandle {
  bool IsOpen;
  ShortText Directory;
  ShortText BaseName;
  int32_t LoadedMstBlock;
  int32_t LoadedXrfBlock;
  DosFile MstFile;
  DosFile XrfFile;
  uint8_t Window[kWindowSize];  // Window[0] is position 1
  uint8_t XrfBlock[kBlockSize];
  FieldTable Fields;
  int32_t WindowBlock;
  ControlRecord Control;
  uint8_t XrfEntry;
  RecordLeader Leader;
  DirectoryEntry DirEntries[kMaxDirectoryEntries];
  int32_t RecordBlock;
  int16_t RecordPosition;
  RecordStatus Status;
  bool OpenedOnce;
  LeaderLayout Layout;
  uint8_t PointerShift;  // FFI files store a record's place shifted right by this many bits
  bool LayoutTold;       // false when the layout could not be told: read as classic
  int64_t MstSizeBytes;  // measured at opening, to read bytes past the end as zeros
};

// Zero, as at program start.
void ResetDatabaseHandle(DatabaseHandle& db);

// Opens both files (the master file first) for reading, loads blocks 1 and 2 of the master
// file and block 1 of the cross-reference file, and reads the control record. Failures end
// the program with run-time error 2, 3, 4, 5 or 100.
void OpenDatabase(const ShortText& directory, const ShortText& base, DatabaseHandle& db);
void CloseDatabase(DatabaseHandle& db);
inline int32_t NextMfn(const DatabaseHandle& db) { return db.Control.NextMfn; }
// The highest MFN the control record promises, in 64 bits; below 1 when there is none.
int64_t LastMfn(const DatabaseHandle& db);
void LoadMstBlocks(int32_t block, DatabaseHandle& db);
void LoadXrfBlock(int32_t block, DatabaseHandle& db);
ShortText TakeBytes(int16_t position, int16_t count, const DatabaseHandle& db);
int32_t DecodeInt32(const ShortText& text);
int16_t DecodeInt16(const ShortText& text);
void ParseControlRecord(DatabaseHandle& db);
void StoreControlRecord(DatabaseHandle& db);

// Size of an open file in whole 512-byte blocks, asked anew; failures end the program.
int64_t MstBlockCount(const DatabaseHandle& db);
int64_t XrfBlockCount(const DatabaseHandle& db);
