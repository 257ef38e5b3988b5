// The whole-field reader against the browser's record reader: for records within the field
// table's limits every field equals FieldText; beyond them every byte is there; bytes past
// the end of the master file read as zeros; a record that reaches a block the file holds only
// in part ends with run-time error 100.
#include "isis/whole_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "isis/record_reader.h"
#include "platform/halt.h"
#include "support/isis_writer.h"
#include "support/temp_dir.h"

namespace {

using Fields = std::vector<std::pair<int16_t, std::string>>;

class WholeFieldsTest : public ::testing::Test {
 protected:
  void Open(const IsisFiles& files, LeaderLayout layout = LeaderLayout::kClassic) {
    WriteFiles(files, dir_.path(), "WF");
    OpenDatabase(MakeText(dir_.path() + "/"), MakeText("WF"), *db_);
    db_->Layout = layout;
    OpenReadWindow(&mst_, db_->MstFile.fd, db_->MstSizeBytes, db_->MstFile.path, error_place::kReadMaster);
  }
  void Open(const IsisFixture& fx, LeaderLayout layout = LeaderLayout::kClassic) { Open(BuildFiles(fx), layout); }
  void TearDown() override {
    CloseDatabase(*db_);
  }
  Fields Read(int32_t mfn) {
    ReadRecord(mfn, false, *db_);
    GatherWholeFields(*db_, mst_, &record_);
    Fields fields;
    for (const WholeField& f : record_.fields) {
      fields.emplace_back(f.tag, std::string(reinterpret_cast<const char*>(f.bytes), static_cast<size_t>(f.length)));
    }
    return fields;
  }
  // What the browser's field table holds of the record just read.
  Fields TableFields() {
    Fields fields;
    for (int i = 1; i <= FieldCount(*db_); ++i) {
      fields.emplace_back(db_->Fields.Entries[i - 1].Tag, ToString(FieldText(static_cast<uint8_t>(i), *db_)));
    }
    return fields;
  }

  TempDir dir_;
  std::unique_ptr<DatabaseHandle> db_ = std::make_unique<DatabaseHandle>();
  ReadWindow mst_;
  WholeRecord record_;
};

std::vector<FieldSpec> ManyFields(int count, int length) {
  std::vector<FieldSpec> fields;
  for (int i = 0; i < count; ++i) {
    fields.push_back({.tag = static_cast<int16_t>(i + 1), .text = std::string(static_cast<size_t>(length), static_cast<char>('a' + i % 26))});
  }
  return fields;
}

// Records placed the ways the real files place them, and some ways they might.
IsisFixture VariedFixture(bool padded) {
  IsisFixture fx;
  auto add = [&](RecordSpec r) {
    r.padded_leader = padded;
    AddRecord(fx, r);
  };
  add({.mfn = 1, .fields = {{10, "Machado de Assis"}, {20, "Dom Casmurro"}, {10, ""}}});
  fx.next_block = 3;
  fx.next_offset = 500;  // leader and directory straddle blocks 3 and 4
  add({.mfn = 2, .fields = ManyFields(10, 7)});
  fx.next_block = 5;
  add({.mfn = 3, .fields = ManyFields(100, 9)});  // the directory crosses a window's end
  add({.mfn = 4, .fields = {{10, "kept"}, {.tag = 20, .text = "", .length = -5}, {30, "after"}}, .leader_status = 1});
  add({.mfn = 5, .fields = {{245, std::string(255, 'x')}, {246, std::string(70, 'y')}}});
  // An offset part above 511: the record begins 512 bytes earlier than the number says.
  PutRecord(fx, 12, 88, {.mfn = 6, .fields = {{1, "folded"}}, .padded_leader = padded});
  SetPointer(fx, 6, PackPointer(12, 600));
  SetPointer(fx, 7, -2048);
  SetPointer(fx, 8, 0);
  SetPointer(fx, 9, 100);  // block part 0
  return fx;
}

TEST_F(WholeFieldsTest, WithinTheLimitsEveryFieldIsTheReadersField) {
  for (const bool padded : {false, true}) {
    Open(VariedFixture(padded), padded ? LeaderLayout::kPadded : LeaderLayout::kClassic);
    for (int32_t mfn = 1; mfn < NextMfn(*db_); ++mfn) {
      const Fields whole = Read(mfn);
      EXPECT_EQ(whole, TableFields()) << "MFN " << mfn << (padded ? " padded" : "");
    }
    EXPECT_EQ(Read(3).size(), 100u);
    EXPECT_EQ(Read(6), (Fields{{1, "folded"}}));
    EXPECT_TRUE(Read(7).empty());
    EXPECT_TRUE(Read(9).empty());
    TearDown();
  }
}

TEST_F(WholeFieldsTest, BeyondTheLimitsEveryByteIsThere) {
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{10, std::string(300, 'L')}}});
  AddRecord(fx, {.mfn = 2, .fields = ManyFields(250, 3)});
  AddRecord(fx, {.mfn = 3, .fields = ManyFields(3, 3000)});
  Open(fx);

  const Fields long_field = Read(1);
  ASSERT_EQ(long_field.size(), 1u);
  EXPECT_EQ(long_field[0].second, std::string(300, 'L'));
  EXPECT_EQ(ToString(FieldText(1, *db_)), std::string(255, 'L'));

  const Fields many = Read(2);
  ASSERT_EQ(many.size(), 250u);
  EXPECT_EQ(many[249], (std::pair<int16_t, std::string>{250, std::string(3, 'a' + 249 % 26)}));
  // The browser's table keeps the first 200 of them, alike.
  const Fields table = TableFields();
  ASSERT_EQ(table.size(), 200u);
  EXPECT_TRUE(std::equal(table.begin(), table.end(), many.begin()));

  const Fields big = Read(3);
  ASSERT_EQ(big.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(big[static_cast<size_t>(i)].second, std::string(3000, static_cast<char>('a' + i)));
}

TEST_F(WholeFieldsTest, BytesPastTheEndReadAsZeros) {
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{10, "abc"}}});
  // The directory claims 3000 bytes; the file ends long before.
  AddRecord(fx, {.mfn = 2, .fields = {{.tag = 20, .text = "xyz", .length = 3000}}});
  Open(fx);
  const Fields fields = Read(2);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].second, "xyz" + std::string(2997, '\0'));
  EXPECT_EQ(TableFields()[0].second, fields[0].second.substr(0, 255));
  EXPECT_EQ(Read(1), (Fields{{10, "abc"}}));  // the spill does not outlive its record
}

// A damaged directory may claim a gigabyte that no file holds: past the end come at most as
// many zeros as the browser's table holds, and the fields are cut where they run out.
TEST_F(WholeFieldsTest, AtMost8000ZerosPastTheEnd) {
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1,
                 .fields = {{.tag = 1, .text = "abc", .length = 30000},
                            {.tag = 2, .text = "", .length = 30000},
                            {.tag = 3, .text = "", .length = 32767}}});
  Open(fx);
  const Fields fields = Read(1);
  ASSERT_EQ(fields.size(), 3u);
  const size_t held = static_cast<size_t>(kBlockSize - 64 - 18 - 18);  // the file is one block
  EXPECT_EQ(fields[0].second.size(), held + 8000);
  EXPECT_EQ(fields[0].second.substr(0, 3), "abc");
  EXPECT_EQ(fields[0].second.find_first_not_of('\0', 3), std::string::npos);
  EXPECT_EQ(fields[1].second, "");
  EXPECT_EQ(fields[2].second, "");
  // Within the table's 8000 bytes the browser reads the same zeros.
  EXPECT_EQ(TableFields()[0].second, fields[0].second.substr(0, 255));

  // A field the file holds whole, then the one that runs past the end.
  TearDown();
  IsisFixture second;
  AddRecord(second, {.mfn = 1,
                     .fields = {{.tag = 1, .text = "in file"},
                                {.tag = 2, .text = "xy", .length = 20000},
                                {.tag = 3, .text = "", .length = 100}}});
  Open(second);
  const Fields cut = Read(1);
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_EQ(cut[0].second, "in file");
  EXPECT_EQ(cut[1].second.size(), held + 8000 - 7);
  EXPECT_EQ(cut[1].second.substr(0, 2), "xy");
  EXPECT_EQ(cut[1].second.find_first_not_of('\0', 2), std::string::npos);
  EXPECT_EQ(cut[2].second, "");
  EXPECT_EQ(TableFields()[1].second, cut[1].second.substr(0, 255));
}

TEST_F(WholeFieldsTest, AWindowOnAPartialBlockIsRunTimeError100) {
  // 9000 bytes of field data run from block 1 into block 18; the browser's table takes 8000
  // of them, so its reader stops in block 16 and never loads the window of blocks 17 and 18.
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = ManyFields(3, 3000)});
  IsisFiles files = BuildFiles(fx);
  files.mst.resize(17 * kBlockSize + 100);  // block 18 only in part
  Open(files);
  ReadRecord(1, false, *db_);
  EXPECT_EQ(FieldCount(*db_), 3);
  try {
    GatherWholeFields(*db_, mst_, &record_);
    ADD_FAILURE() << "no run-time error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.code, 100);
    EXPECT_NE(error.detail.find("WF.MST"), std::string::npos) << error.detail;
  }
  // Cut at the end of a whole block instead, the rest reads as zeros.
  TearDown();
  files.mst.resize(17 * kBlockSize);
  Open(files);
  const Fields fields = Read(1);
  ASSERT_EQ(fields.size(), 3u);
  const int64_t kept = 17 * kBlockSize - (64 + 18 + 18 + 6000);
  EXPECT_EQ(fields[2].second, std::string(static_cast<size_t>(kept), 'c') + std::string(3000 - static_cast<size_t>(kept), '\0'));
}

TEST_F(WholeFieldsTest, FailsExactlyWhereTheReaderFails) {
  // 1000 one-byte fields: the directory runs from block 1 into block 12, the data into block
  // 14. The reader passes the leader and the 200 entries it keeps (windows of blocks 1 to 4),
  // then goes straight to the window of the first data byte (blocks 11 and 12) and the next
  // one; a file that ends in part of a block in between is no failure for it, nor for the
  // export, which reads after a reading of the leader and directory alone.
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = ManyFields(1000, 1)});
  const IsisFiles whole = BuildFiles(fx);
  const auto fails = [](const auto& read) {
    try {
      read();
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.code, 100);
      return true;
    }
    return false;
  };
  for (const int64_t partial_block : {3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15}) {
    IsisFiles files = whole;
    files.mst.resize(static_cast<size_t>((partial_block - 1) * kBlockSize + 100));
    Open(files);
    const bool reader_fails = fails([&] { ReadRecord(1, false, *db_); });
    const bool export_fails = fails([&] {
      ReadRecord(1, true, *db_);
      GatherWholeFields(*db_, mst_, &record_);
    });
    const bool expected = partial_block <= 4 || (partial_block >= 11 && partial_block <= 14);
    EXPECT_EQ(reader_fails, expected) << "block " << partial_block;
    EXPECT_EQ(export_fails, expected) << "block " << partial_block;
    if (!export_fails) {
      EXPECT_EQ(record_.fields.size(), 1000u);
    }
    TearDown();
    db_ = std::make_unique<DatabaseHandle>();
  }
}

}  // namespace
