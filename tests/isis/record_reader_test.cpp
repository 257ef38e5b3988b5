// The record reader over fixtures: pointers and statuses, records straddling the window's end,
// the tables' limits, records running off the end of the file, and the file accesses reading
// costs.
#include "isis/record_reader.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "isis_test_util.h"
#include "support/isis_writer.h"
#include "support/temp_dir.h"

namespace {

// Field text i of a record, distinct from all others: "<i>:" then letters up to `length`.
std::string Text(int i, int length) {
  std::string text = std::to_string(i) + ":";
  while (static_cast<int>(text.size()) < length) text.push_back(static_cast<char>('a' + (text.size() * 7 + static_cast<size_t>(i)) % 26));
  text.resize(static_cast<size_t>(length));
  return text;
}

RecordSpec Record(int32_t mfn, int fields, int length, int16_t status = 0) {
  RecordSpec record{.mfn = mfn, .leader_status = status};
  for (int i = 1; i <= fields; ++i) record.fields.push_back({static_cast<int16_t>(100 + i), Text(i, length)});
  return record;
}

// Compares the current record with what was written, field for field.
void ExpectFields(const DatabaseHandle& db, const RecordSpec& record) {
  ASSERT_EQ(FieldCount(db), record.fields.size());
  for (size_t i = 0; i < record.fields.size(); ++i) {
    const std::string& text = record.fields[i].text;
    EXPECT_EQ(db.Fields.Entries[i].Tag, record.fields[i].tag) << i + 1;
    EXPECT_EQ(ToString(FieldText(static_cast<uint8_t>(i + 1), db)), text.substr(0, 255)) << i + 1;
  }
}

class ReaderTest : public ::testing::Test {
 protected:
  TempDir dir;
  IsisFixture fx;
  HandleBox db;

  void Open() { OpenStem(WriteFixture(fx, dir.path(), "cds"), *db); }
};

TEST(DecodeXrfPointerTest, PointerTable) {
  struct Case {
    int32_t pointer;
    RecordStatus status;
    int32_t block;
    int16_t position;
  };
  const Case cases[] = {
      {0, 3, 0, 1},                    // absent
      {-2048, 2, -1, 1},               // physically deleted
      {-4096, 1, 2, 1},                // logically deleted at offset 0 of block 2
      {4196, 0, 2, 101},               // offset 100 of block 2
      {-4196, 1, 2, 101},
      {3 * 2048 + 600, 0, 3, 89},      // an offset part of 600 folds to 601 - 512
      {3 * 2048 + 511, 0, 3, 512},
      {3 * 2048 + 512, 0, 3, 1},
      {3 * 2048 + 1023, 0, 3, 512},
      {3 * 2048 + 1024, 0, 3, 1},      // 1025 - 1024
      {3 * 2048 + 2000, 0, 3, 977},    // the second block of the window
      {3 * 2048 + 2047, 0, 3, 1024},
      {100, 3, 0, 1},                  // block part 0: no block, so absent
      {-100, 3, 0, 1},
      {2047, 3, 0, 1},
      {INT32_MAX, 0, 1048575, 1024},
      {INT32_MIN, 1, 1048576, 1},      // its magnitude does not fit 32 bits
  };
  HandleBox db;
  for (const Case& c : cases) {
    const uint32_t bits = static_cast<uint32_t>(c.pointer);
    for (int k = 0; k < 4; ++k) db->XrfBlock[4 * 9 + k] = static_cast<uint8_t>(bits >> (8 * k));
    DecodeXrfPointer(9, *db);
    EXPECT_EQ(db->Status, c.status) << c.pointer;
    EXPECT_EQ(db->RecordBlock, c.block) << c.pointer;
    EXPECT_EQ(db->RecordPosition, c.position) << c.pointer;
  }
}

TEST(LocateXrfEntryTest, BlockAndEntry) {
  struct Case {
    int32_t mfn;
    int32_t block;
    uint8_t entry;
  };
  const Case cases[] = {{1, 1, 1}, {126, 1, 126}, {127, 1, 127}, {128, 2, 1}, {254, 2, 127},
                        {255, 3, 1}, {INT32_MAX, 16909321, 7}};
  HandleBox db;
  for (const Case& c : cases) {
    EXPECT_EQ(LocateXrfEntry(c.mfn, *db), c.block) << c.mfn;
    EXPECT_EQ(db->XrfEntry, c.entry) << c.mfn;
  }
}

TEST_F(ReaderTest, StatusComesFromTheLeaderForRecordsThatAreRead) {
  const int32_t active = PutRecord(fx, 2, 0, Record(1, 1, 5, 0));
  const int32_t deleted = PutRecord(fx, 2, 100, Record(2, 1, 5, 1));
  const int32_t odd_status = PutRecord(fx, 2, 200, Record(3, 1, 5, 7));
  struct Case {
    int32_t pointer;
    RecordStatus status;
  };
  const Case cases[] = {
      {active, 0},
      {-active, 0},      // a negative pointer to a record whose leader says active
      {-deleted, 1},
      {deleted, 1},      // a positive pointer to a record whose leader says deleted
      {odd_status, 1},   // any status but 0 is deleted
      {-4096, 0},        // offset 0 of block 2: the first record
      {0, 3},
      {-2048, 2},
      {5, 3},            // block part 0
  };
  int32_t mfn = 0;
  for (const Case& c : cases) SetPointer(fx, ++mfn, c.pointer);
  Open();
  mfn = 0;
  for (const Case& c : cases) {
    ReadRecord(++mfn, false, *db);
    EXPECT_EQ(CurrentStatus(*db), c.status) << c.pointer;
  }
}

TEST_F(ReaderTest, AbsentAndDeletedMfnsGetAMadeUpLeaderAndTouchNoMasterBlock) {
  // A record whose field data begins far into the window, read before the absent ones, so
  // that a header length left over from it would reach for another block.
  AddRecord(fx, Record(1, 190, 3));
  SetPointer(fx, 2, 0);
  SetPointer(fx, 3, -2048);
  SetPointer(fx, 4, 1000);  // block part 0
  Open();
  for (int32_t mfn : {2, 3, 4}) {
    ReadRecord(1, false, *db);
    ASSERT_EQ(FieldCount(*db), 190);
    AccessMark mark(*db);
    ReadRecord(mfn, false, *db);
    EXPECT_EQ(mark.all(), 0) << mfn;
    EXPECT_EQ(CurrentStatus(*db), mfn == 3 ? 2 : 3);
    EXPECT_EQ(db->Leader.Mfn, mfn);
    EXPECT_EQ(db->Leader.EntryCount, 0);
    EXPECT_EQ(db->Leader.LeaderStatus, 1);
    EXPECT_EQ(db->Leader.DataOffset, 18);
    EXPECT_EQ(db->Leader.HeaderLength, 18);
    EXPECT_EQ(FieldCount(*db), 0);
    EXPECT_EQ(FieldText(1, *db).length, 0);
  }
}

TEST_F(ReaderTest, OutOfRangeMfnsTouchNothing) {
  const RecordSpec first = Record(1, 3, 20);
  AddRecord(fx, first);
  AddRecord(fx, Record(2, 1, 20));
  Open();
  ReadRecord(1, false, *db);
  for (int32_t mfn : {0, -1, 3, INT32_MIN, INT32_MAX}) {
    AccessMark mark(*db);
    ReadRecord(mfn, false, *db);
    EXPECT_EQ(mark.all(), 0) << mfn;
    EXPECT_EQ(CurrentStatus(*db), 3);
    EXPECT_EQ(db->RecordBlock, 0);
    EXPECT_EQ(db->RecordPosition, 0);
    EXPECT_EQ(db->Leader.Mfn, 1);  // the leader and the fields stay as they were
    ExpectFields(*db, first);
  }
}

TEST_F(ReaderTest, RecordsStraddlingTheWindowEnd) {
  // Each record begins in block 3 or in the second block of a window at block 3 (offset
  // parts of 1024 and above), so that its leader, an entry or a field crosses position 1024.
  struct Case {
    int32_t offset_part;  // of a pointer to block 3
    int fields;
    int length;
  };
  const Case cases[] = {
      {1024 + 500, 10, 30},   // leader across the end: offsets 500 to 511 and then 0 to 5
      {1024 + 511, 2, 40},    // one leader byte before the end
      {1024 + 499, 100, 2},   // window position 500: entry 85 at 1022 to 1027
      {1024 + 400, 3, 200},   // a field across the end
      {1024 + 306, 1, 700},   // the field data begins exactly at 1025
      {2000, 4, 300},         // a record in the window's second block, texts over 255
      {1024 + 100, 50, 100},  // field data over three windows
      {1024 + 0, 0, 0},       // no fields
  };
  int32_t mfn = 0;
  for (const Case& c : cases) {
    RecordSpec record = Record(++mfn, c.fields, c.length);
    const int32_t window_position = c.offset_part - 1024 + 1;
    // Where the window position puts the record in the file: block 3, or block 4 for 513 on.
    const int32_t block = window_position > kBlockSize ? 4 : 3;
    const int32_t offset = (window_position - 1) % kBlockSize;
    IsisFixture one;  // each record in a database of its own, all at the same place
    PutRecord(one, block, offset, record);
    SetPointer(one, 1, PackPointer(3, c.offset_part));
    record.mfn = 1;
    TempDir here;
    HandleBox db1;
    OpenStem(WriteFixture(one, here.path(), "cds"), *db1);
    ReadRecord(1, false, *db1);
    EXPECT_EQ(db1->RecordPosition, window_position) << c.offset_part;
    EXPECT_EQ(db1->Leader.Mfn, mfn) << c.offset_part;
    EXPECT_EQ(db1->Leader.EntryCount, c.fields) << c.offset_part;
    EXPECT_EQ(db1->Leader.HeaderLength, 18 + 6 * c.fields) << c.offset_part;
    EXPECT_EQ(CurrentStatus(*db1), 0);
    ExpectFields(*db1, record);
    // The window has moved on by whole windows, to the one that held the last byte.
    const int32_t last = window_position + static_cast<int32_t>(EncodeRecord(record).size()) - 1;
    EXPECT_EQ(db1->WindowBlock, 3 + 2 * ((last - 1) / kWindowSize)) << c.offset_part;
  }
}

TEST_F(ReaderTest, HundredEntriesFromWindowPosition500) {
  // Entry 85 takes positions 1022 to 1024 and then 1 to 3 of the moved window; the field
  // data begins at position 94 of that window: 500 + 618 - 1024.
  RecordSpec record = Record(1, 100, 4);
  record.fields[84].tag = 0x4241;  // bytes 41h 42h at 1022, 1023; the length's bytes after the move
  PutRecord(fx, 3, 499, record);
  SetPointer(fx, 1, PackPointer(3, 499));
  Open();
  ReadRecord(1, true, *db);
  EXPECT_EQ(db->WindowBlock, 5);
  EXPECT_EQ(db->DirEntries[84].Tag, 0x4241);
  EXPECT_EQ(db->DirEntries[84].Length, 4);
  EXPECT_EQ(db->DirEntries[99].Tag, 200);
  GatherFields(*db);
  ExpectFields(*db, record);
  EXPECT_EQ(db->Fields.FillPosition, 401);
}

TEST_F(ReaderTest, FieldLengthsAndPositions) {
  RecordSpec record{.mfn = 1};
  record.fields = {
      {10, std::string(300, 'x')},          // cut to 255 by FieldText
      {20, ""},                             // empty, takes no byte
      {30, "abc", std::nullopt, 40},        // directory positions are not consulted
      {40, "defgh", std::nullopt, 7},
      {50, "ij", int16_t{-3}},              // a negative length takes nothing
      {60, "k"},
  };
  AddRecord(fx, record);
  Open();
  ReadRecord(1, false, *db);
  // The negative length takes nothing, so the last field begins where "ij" does.
  const std::string expected[] = {std::string(255, 'x'), "", "abc", "defgh", "", "i"};
  ASSERT_EQ(FieldCount(*db), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ToString(FieldText(static_cast<uint8_t>(i + 1), *db)), expected[i]) << i + 1;
  EXPECT_EQ(db->Fields.Entries[1].Position, 301);
  EXPECT_EQ(db->Fields.Entries[2].Position, 301);
  EXPECT_EQ(db->Fields.Entries[4].Length, -3);
  EXPECT_EQ(db->Fields.FillPosition, 301 + 3 + 5 + 1);
  EXPECT_EQ(FieldText(0, *db).length, 0);
  EXPECT_EQ(FieldText(7, *db).length, 0);
  EXPECT_EQ(FieldText(255, *db).length, 0);
}

TEST_F(ReaderTest, EntryCountsBeyondTheDirectoryTable) {
  // 250 real entries: the first 200 are kept and their data is found after all 250.
  const RecordSpec many = Record(1, 250, 3);
  AddRecord(fx, many);
  struct Lie {
    int16_t entry_count;
    uint8_t field_count;
    int16_t header_length;
  };
  const Lie lies[] = {
      {201, 200, 1224},     // the low 8 bits say 201; the table holds 200
      {255, 200, 1548},
      {256, 0, 1554},       // the low 8 bits of 256
      {300, 44, 1818},
      {32767, 200, 32767},  // a directory of 196,602 bytes; the header length saturates
      {-1, 0, 12},          // 255 in its low 8 bits, and no field at all
      {-32768, 0, -32768},
  };
  int32_t mfn = 1;
  for (const Lie& lie : lies) {
    RecordSpec record = Record(++mfn, 2, 10);
    record.entry_count = lie.entry_count;
    AddRecord(fx, record);
  }
  Open();
  ReadRecord(1, false, *db);
  ASSERT_EQ(FieldCount(*db), 200);
  for (uint8_t i = 1; i <= 200; ++i) ASSERT_EQ(ToString(FieldText(i, *db)), Text(i, 3)) << int{i};
  EXPECT_EQ(db->Leader.HeaderLength, 18 + 6 * 250);
  mfn = 1;
  for (const Lie& lie : lies) {
    AccessMark mark(*db);
    ReadRecord(++mfn, false, *db);
    EXPECT_EQ(FieldCount(*db), lie.field_count) << lie.entry_count;
    EXPECT_EQ(db->Leader.EntryCount, lie.entry_count);
    EXPECT_EQ(db->Leader.HeaderLength, lie.header_length);
    EXPECT_LT(mark.reads(), 1000) << lie.entry_count;
    // Every field the count names is in the table.
    for (uint8_t i = 1; i <= FieldCount(*db); ++i) {
      EXPECT_LE(db->Fields.Entries[i - 1].Position + std::max<int>(db->Fields.Entries[i - 1].Length, 0), kFieldDataSize + 1);
    }
  }
}

TEST_F(ReaderTest, FieldDataBeyondTheTableIsCut) {
  // 40 fields of 255 bytes: 10,200 bytes for a table of 8000.
  AddRecord(fx, Record(1, 40, 255));
  AddRecord(fx, Record(2, 2, 50));
  Open();
  ReadRecord(1, false, *db);
  ASSERT_EQ(FieldCount(*db), 40);
  EXPECT_EQ(db->Fields.FillPosition, kFieldDataSize + 1);
  for (uint8_t i = 1; i <= 31; ++i) EXPECT_EQ(ToString(FieldText(i, *db)), Text(i, 255)) << int{i};
  EXPECT_EQ(ToString(FieldText(32, *db)), Text(32, 255).substr(0, kFieldDataSize - 31 * 255));
  for (uint8_t i = 33; i <= 40; ++i) {
    EXPECT_EQ(FieldText(i, *db).length, 0) << int{i};
    EXPECT_EQ(db->Fields.Entries[i - 1].Tag, 100 + i);
  }
  // The next record reads whole again.
  ReadRecord(2, false, *db);
  ExpectFields(*db, Record(2, 2, 50));
}

TEST_F(ReaderTest, RecordsRunningOffTheEndReadZeros) {
  // MFN 1 fills blocks 4 and 5 with text; MFN 2 begins in block 5, the file's last, and its
  // field runs 300 bytes past the end.
  fx.next_block = 4;
  fx.next_offset = 0;
  AddRecord(fx, Record(1, 1, 1000));
  RecordSpec tail{.mfn = 2, .fields = {{10, std::string(40, 'T'), int16_t{340}}}};
  PutRecord(fx, 5, 400, tail);
  SetPointer(fx, 2, PackPointer(5, 400));
  SetPointer(fx, 3, PackPointer(9, 0));  // wholly past the end
  IsisFiles files = BuildFiles(fx);
  ASSERT_EQ(files.mst.size(), 5u * kBlockSize);
  const std::string stem = WriteFiles(files, dir.path(), "cds");
  OpenStem(stem, *db);
  ReadRecord(1, false, *db);
  ASSERT_EQ(db->WindowBlock, 4);
  ASSERT_NE(db->Window[kWindowSize - 1], 0);
  ReadRecord(2, false, *db);
  EXPECT_EQ(CurrentStatus(*db), 0);
  const ShortText text = FieldText(1, *db);
  ASSERT_EQ(text.length, 255);
  const size_t on_file = kBlockSize - 400 - 24;  // field bytes before the end
  EXPECT_EQ(ToString(text).substr(0, 40), std::string(40, 'T'));
  EXPECT_EQ(ToString(text).substr(on_file), std::string(255 - on_file, '\0'));
  ReadRecord(3, false, *db);
  EXPECT_EQ(CurrentStatus(*db), 0);
  EXPECT_EQ(db->Leader.Mfn, 0);
  EXPECT_EQ(FieldCount(*db), 0);
}

TEST_F(ReaderTest, SkipFieldsKeepsThePreviousFields) {
  const RecordSpec first = Record(1, 3, 10);
  AddRecord(fx, first);
  AddRecord(fx, Record(2, 5, 10, 1));
  Open();
  ReadRecord(1, false, *db);
  ReadRecord(2, true, *db);
  EXPECT_EQ(db->Leader.Mfn, 2);
  EXPECT_EQ(db->Leader.EntryCount, 5);
  EXPECT_EQ(CurrentStatus(*db), 1);
  ExpectFields(*db, first);
}

TEST_F(ReaderTest, LeaderValuesAreKeptAsStored) {
  RecordSpec record = Record(77, 2, 10, 0);
  record.record_length = -5;
  record.data_offset = 999;  // not consulted
  record.back_block = 123456;
  record.back_offset = 321;
  AddRecord(fx, {.mfn = 1, .fields = {{1, "a"}}});
  SetPointer(fx, 2, PutRecord(fx, 3, 0, record));  // MFN 2 names a record that says 77
  Open();
  ReadRecord(2, false, *db);
  EXPECT_EQ(db->Leader.Mfn, 77);
  EXPECT_EQ(db->Leader.RecordLength, -5);
  EXPECT_EQ(db->Leader.DataOffset, 999);
  EXPECT_EQ(db->Leader.BackBlock, 123456);
  EXPECT_EQ(db->Leader.BackOffset, 321);
  ExpectFields(*db, record);
}

TEST_F(ReaderTest, CrossReferenceReads) {
  // Absent and deleted MFNs cost only their cross-reference block.
  for (int32_t mfn = 1; mfn <= 300; ++mfn) SetPointer(fx, mfn, mfn % 2 == 0 ? 0 : -2048);
  Open();
  struct Step {
    int32_t mfn;
    long reads;
    long seeks;
    int32_t block;
    uint8_t entry;
  };
  const Step steps[] = {
      {1, 0, 0, 1, 1},  // block 1 is held since the opening
      {2, 0, 0, 1, 2},
      {127, 0, 0, 1, 127},
      {128, 1, 0, 2, 1},  // the file stands at block 2: reads on
      {254, 0, 0, 2, 127},
      {255, 1, 0, 3, 1},
      {127, 1, 1, 1, 127},
      {128, 1, 0, 2, 1},
  };
  for (const Step& step : steps) {
    AccessMark mark(*db);
    ReadRecord(step.mfn, false, *db);
    EXPECT_EQ(mark.reads(), step.reads) << step.mfn;
    EXPECT_EQ(mark.seeks(), step.seeks) << step.mfn;
    EXPECT_EQ(db->LoadedXrfBlock, step.block) << step.mfn;
    EXPECT_EQ(db->XrfEntry, step.entry) << step.mfn;
    EXPECT_EQ(CurrentStatus(*db), step.mfn % 2 == 0 ? 3 : 2) << step.mfn;
  }
}

TEST_F(ReaderTest, RecordsSharingMasterBlocksCostNothingMore) {
  // The window is loaded at the block where a record begins: MFNs 1 to 6 begin in block 1,
  // MFNs 7 to 9 in block 5.
  for (int32_t mfn = 1; mfn <= 6; ++mfn) AddRecord(fx, Record(mfn, 2, 20));
  fx.next_block = 5;
  fx.next_offset = 10;
  for (int32_t mfn = 7; mfn <= 9; ++mfn) AddRecord(fx, Record(mfn, 3, 60));
  Open();
  struct Step {
    int32_t mfn;
    long reads;
    long seeks;
  };
  const Step steps[] = {{1, 0, 0}, {6, 0, 0}, {3, 0, 0}, {7, 2, 1}, {9, 0, 0}, {8, 0, 0}, {2, 2, 1}};
  for (const Step& step : steps) {
    AccessMark mark(*db);
    ReadRecord(step.mfn, false, *db);
    EXPECT_EQ(mark.reads(), step.reads) << step.mfn;
    EXPECT_EQ(mark.seeks(), step.seeks) << step.mfn;
    EXPECT_EQ(db->Leader.Mfn, step.mfn);
  }
}

}  // namespace
