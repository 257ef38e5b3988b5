// Writer of CDS/ISIS master (.MST) and cross-reference (.XRF) files for tests; the browser
// itself never writes. A fixture is a plain record: the master file's bytes, one pointer per
// MFN and the control record. Records go anywhere (any block, any offset, across block ends),
// pointers can be anything (0, -2048, negative, positive, offset parts of 512 and above,
// block part 0), and every leader value can be given, lies included.
//
//   IsisFixture fx;                                   // block 1 holds the control record
//   AddRecord(fx, {.mfn = 1, .fields = {{10, "Machado de Assis"}, {20, "Dom Casmurro"}}});
//   fx.next_block = 3; fx.next_offset = 500;          // the next record straddles blocks 3/4
//   AddRecord(fx, {.mfn = 2, .fields = {{10, "x"}}, .leader_status = 1});  // pointer negative
//   SetPointer(fx, 3, -2048);                         // MFN 3 physically deleted
//   const std::string base = WriteFixture(fx, dir.path(), "cds");  // dir/cds.MST, dir/cds.XRF
//   OpenDatabase(MakeText(dir.path() + "/"), MakeText("cds"), db);
//
// Defaults follow what CDS/ISIS itself writes: records packed one after the other from offset
// 64 of block 1, the control record's NextMfn one more than the highest MFN with a pointer
// and NextBlock/NextOffset the next free place, cross-reference blocks numbered at offset 0
// (the last one negated) and unused entries 0. Build the bytes with BuildFiles to cut or
// extend them (partial blocks, empty files) before writing them with WriteFiles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "isis/database.h"

struct FieldSpec {
  int16_t tag = 0;
  std::string text = {};          // code page 437 bytes, written as they are
  std::optional<int16_t> length = {};    // the directory's Length when it should lie; else the text's
  std::optional<int16_t> position = {};  // the directory's Position; else where the text begins
};

struct RecordSpec {
  int32_t mfn = 0;  // the leader's Mfn, and for AddRecord the MFN whose pointer names it
  std::vector<FieldSpec> fields = {};
  int16_t leader_status = 0;
  int32_t back_block = 0;
  int16_t back_offset = 0;
  bool padded_leader = false;  // the 20-byte leader: two bytes of padding after RecordLength
  // Written as given when set. Otherwise: the record's byte count, the leader size plus six
  // bytes an entry, and the number of fields. An entry count that lies writes only the
  // directory entries of `fields` all the same.
  std::optional<int16_t> record_length = {};
  std::optional<int16_t> data_offset = {};
  std::optional<int16_t> entry_count = {};
};

struct IsisFixture {
  std::string mst = std::string(kBlockSize, '\0');  // master file bytes; grows as needed
  std::vector<int32_t> pointers = {};              // pointers[m - 1] is MFN m's pointer
  int32_t next_block = 1;   // where AddRecord puts the next record
  int32_t next_offset = 64;
  std::optional<ControlRecord> control = {};  // written as given; else made from the fixture
  std::optional<int32_t> xrf_blocks = {};     // cross-reference blocks to write; else enough
};

struct IsisFiles {
  std::string mst;
  std::string xrf;
};

// A pointer to offset `offset` (0 to 2047) of block `block`: block × 2048 + offset, negated
// for a logically deleted record.
int32_t PackPointer(int32_t block, int32_t offset, bool deleted = false);

// A record's bytes: leader, directory, field data.
std::string EncodeRecord(const RecordSpec& record);

// Puts the record at next_block/next_offset, moves that place on past it and points the
// record's MFN at it (negated when leader_status is not 0). Returns the pointer.
int32_t AddRecord(IsisFixture& fx, const RecordSpec& record);
// Writes the record's bytes at a place without touching any pointer; returns the pointer
// that would name it.
int32_t PutRecord(IsisFixture& fx, int32_t block, int32_t offset, const RecordSpec& record);
// Writes bytes at offset `offset` of block `block` (1-based), running on into the next blocks.
void PutBytes(IsisFixture& fx, int64_t block, int64_t offset, std::string_view bytes);
void SetPointer(IsisFixture& fx, int32_t mfn, int32_t pointer);

// The files' bytes: the master file padded to whole blocks, the cross-reference file in
// blocks of 127 pointers.
IsisFiles BuildFiles(const IsisFixture& fx);
// Writes dir/base.MST and dir/base.XRF; returns dir + "/" + base.
std::string WriteFiles(const IsisFiles& files, const std::string& dir, const std::string& base);
std::string WriteFixture(const IsisFixture& fx, const std::string& dir, const std::string& base);

// Text in UTF-8 as the DOS bytes of a Portuguese catalogue, for readable fixtures: code page
// 437 wherever it has the letter ("é" 82h, "á" A0h, "ç" 87h), and for the letters it lacks
// the bytes of the Portuguese DOS page, 860 ("ã" 84h, "õ" 94h, "Ã" 8Eh, "Õ" 99h, "Á" 86h,
// "Ó" 9Fh, "Ú" 96h). So "ção" becomes 87h 84h 6Fh, which the browser's 437 glyphs show as
// "çäo", as they show any such database. A character with neither throws.
std::string DosText(std::string_view utf8);
