// The padded (20-byte) leader: decided at opening from the first records, and read with the
// directory and data where it puts them; the classic databases stay as they were.
#include "isis/leader_layout.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "isis/record_reader.h"
#include "isis_test_util.h"
#include "support/isis_writer.h"
#include "support/temp_dir.h"

namespace {

// Tests how opening a database settles on the classic or the padded leader, and that records then
// read correctly under that choice. Opening stores the layout in the handle, so later ReadRecord
// calls are not told it; each test opens first, checks Layout, then reads. Real databases are
// compared through listings, while built fixtures control which leaders look sound, where records
// cross block ends and how many file reads the probe costs. A listing holds what FieldText gives,
// so field text past 255 bytes is not compared.
struct Listing {
  RecordStatus status = 0;
  std::vector<int16_t> tags;
  std::vector<std::string> texts;
  bool operator==(const Listing&) const = default;
};

// Lists the record that the last ReadRecord left in the handle, so it must be called before the
// next read. FieldText counts fields from 1 while Fields.Entries counts from 0.
Listing ListingOf(const DatabaseHandle& db) {
  Listing listing;
  listing.status = CurrentStatus(db);
  for (uint8_t i = 1; i <= FieldCount(db); ++i) {
    listing.tags.push_back(db.Fields.Entries[i - 1].Tag);
    listing.texts.push_back(ToString(FieldText(i, db)));
  }
  return listing;
}

// Builds tags 10, 20, 30 and so on, with texts naming both field and MFN: the second field of
// record 3 is "field 2 of 3". Bytes taken from a wrong offset or a neighbouring record therefore
// show up in a comparison.
RecordSpec Record(int32_t mfn, int fields, bool padded) {
  RecordSpec record{.mfn = mfn, .padded_leader = padded};
  for (int i = 1; i <= fields; ++i) {
    record.fields.push_back({static_cast<int16_t>(i * 10), "field " + std::to_string(i) + " of " + std::to_string(mfn)});
  }
  return record;
}

TEST(LeaderLayoutTest, LinuxMarcListsTheSameRecordsAsWindowsMarc) {
  HandleBox classic, padded;
  OpenStem(TestDataPath("abcd/marc/marc"), *classic);
  OpenStem(TestDataPath("abcd-linux/marc/marc"), *padded);
  EXPECT_EQ(classic->Layout, LeaderLayout::kClassic);
  ASSERT_EQ(padded->Layout, LeaderLayout::kPadded);
  ASSERT_EQ(NextMfn(*padded), NextMfn(*classic));
  for (int32_t mfn = 1; mfn < NextMfn(*classic); ++mfn) {
    ReadRecord(mfn, false, *classic);
    ReadRecord(mfn, false, *padded);
    ASSERT_EQ(padded->Leader.Mfn, mfn);
    // Without this, two empty listings would compare equal and the test could pass having read no
    // fields.
    ASSERT_GT(FieldCount(*classic), 0) << mfn;
    ASSERT_TRUE(ListingOf(*padded) == ListingOf(*classic)) << mfn;
  }
}

// Compares records of the same MFN and counts the equal ones, since the two databases need not
// agree throughout. The exact total makes a misread record show as a lower count.
TEST(LeaderLayoutTest, LinuxBibloHas201RecordsOfWindowsBiblo) {
  HandleBox classic, padded;
  OpenStem(TestDataPath("abcd/biblo/biblo"), *classic);
  OpenStem(TestDataPath("abcd-linux/biblo/biblo"), *padded);
  ASSERT_EQ(padded->Layout, LeaderLayout::kPadded);
  int equal = 0;
  for (int32_t mfn = 1; mfn < NextMfn(*padded); ++mfn) {
    ReadRecord(mfn, false, *padded);
    ASSERT_EQ(padded->Leader.Mfn, mfn);
    ASSERT_EQ(padded->Leader.HeaderLength, padded->Leader.DataOffset) << mfn;
    ReadRecord(mfn, false, *classic);
    if (ListingOf(*padded) == ListingOf(*classic)) ++equal;
  }
  EXPECT_EQ(equal, 201);
}

// There is no classic counterpart here, so the leader is checked against itself: its MFN must be
// the one asked for, and DataOffset must equal the length of leader plus directory.
TEST(LeaderLayoutTest, LinuxUsersIsPadded) {
  HandleBox db;
  OpenStem(TestDataPath("abcd-linux/users/users"), *db);
  ASSERT_EQ(db->Layout, LeaderLayout::kPadded);
  for (int32_t mfn = 1; mfn < NextMfn(*db); ++mfn) {
    ReadRecord(mfn, false, *db);
    EXPECT_EQ(db->Leader.Mfn, mfn);
    EXPECT_EQ(db->Leader.HeaderLength, db->Leader.DataOffset);
    EXPECT_GT(FieldCount(*db), 0);
  }
}

// Fixtures of eight records: a number of them sound in one layout or the other, some of them
// also fitting the other layout by chance, some damaged.
TEST(LeaderLayoutTest, DecisionOverFixtures) {
  enum Kind { kClassic, kPadded, kClassicFitsBoth, kPaddedFitsBoth, kDamaged, kDamagedFitsPadded };
  struct Case {
    const char* what;
    std::vector<Kind> records;
    LeaderLayout layout;
  };
  // The mixed cases mark out the decision. Six of eight leaders fitting padded are enough, as with
  // two damaged, but five are not. Fitting padded is not sufficient either: with all eight fitting
  // it, four that also fit classic leave the answer padded, while six turn it to classic. With no
  // record to judge, classic stands.
  const Case cases[] = {
      {"classic", {kClassic, kClassic, kClassic, kClassic, kClassic, kClassic, kClassic, kClassic}, LeaderLayout::kClassic},
      {"padded", {kPadded, kPadded, kPadded, kPadded, kPadded, kPadded, kPadded, kPadded}, LeaderLayout::kPadded},
      {"one padded record", {kPadded}, LeaderLayout::kPadded},
      {"classic, all fitting both",
       {kClassicFitsBoth, kClassicFitsBoth, kClassicFitsBoth, kClassicFitsBoth, kClassicFitsBoth, kClassicFitsBoth,
        kClassicFitsBoth, kClassicFitsBoth},
       LeaderLayout::kClassic},
      {"classic, some fitting both", {kClassic, kClassicFitsBoth, kClassic, kClassicFitsBoth, kClassic, kClassic, kClassic, kClassic},
       LeaderLayout::kClassic},
      {"padded, some fitting both", {kPadded, kPaddedFitsBoth, kPadded, kPadded, kPaddedFitsBoth, kPadded, kPadded, kPadded},
       LeaderLayout::kPadded},
      {"padded, half fitting both",
       {kPaddedFitsBoth, kPaddedFitsBoth, kPaddedFitsBoth, kPaddedFitsBoth, kPadded, kPadded, kPadded, kPadded},
       LeaderLayout::kPadded},
      {"padded, most fitting both",
       {kPaddedFitsBoth, kPaddedFitsBoth, kPaddedFitsBoth, kPaddedFitsBoth, kPaddedFitsBoth, kPadded, kPaddedFitsBoth, kPadded},
       LeaderLayout::kClassic},
      {"all damaged", {kDamaged, kDamaged, kDamaged, kDamaged, kDamaged, kDamaged, kDamaged, kDamaged}, LeaderLayout::kClassic},
      {"classic, damaged ones fitting padded",
       {kClassic, kDamagedFitsPadded, kClassic, kDamagedFitsPadded, kDamagedFitsPadded, kClassic, kClassic, kClassic},
       LeaderLayout::kClassic},
      {"damaged ones all fitting padded",
       {kDamagedFitsPadded, kDamagedFitsPadded, kDamagedFitsPadded, kDamagedFitsPadded, kDamagedFitsPadded, kDamagedFitsPadded,
        kDamaged, kDamaged},
       LeaderLayout::kPadded},
      {"padded, two damaged", {kPadded, kDamaged, kPadded, kPadded, kPadded, kDamaged, kPadded, kPadded}, LeaderLayout::kPadded},
      {"padded, three damaged", {kPadded, kDamaged, kPadded, kDamaged, kPadded, kDamaged, kPadded, kPadded},
       LeaderLayout::kClassic},
      {"no record", {}, LeaderLayout::kClassic},
  };
  for (const Case& c : cases) {
    IsisFixture fx;
    int32_t mfn = 0;
    for (Kind kind : c.records) {
      ++mfn;
      RecordSpec record = Record(mfn, 3, kind == kPadded || kind == kPaddedFitsBoth);
      switch (kind) {
        case kClassicFitsBoth:  // 20 entries and LeaderStatus 0 read as a padded DataOffset of 20 + 0
          // The classic reading stays sound as well, because DataOffset is 18 + 6 * 20 = 138.
          record = Record(mfn, 20, false);
          break;
        case kPaddedFitsBoth:  // BackOffset stands where the classic DataOffset would
          // With three fields the padded DataOffset is 20 + 6 * 3 = 38, and a classic reading
          // takes that for its entry count. It then expects data at 18 + 6 * 38 = 246, so
          // BackOffset is given that value.
          record.back_offset = static_cast<int16_t>(18 + 6 * (20 + 6 * 3));
          break;
        case kDamaged:
          // Fits neither layout: a classic leader with three entries needs 36 here, and the padded
          // reading takes the entry count 3 for its DataOffset.
          record.data_offset = 7;
          break;
        case kDamagedFitsPadded:
          // The 20 entries still pass for a padded DataOffset, while the 7 set below spoils the
          // classic reading, which needs 138.
          record = Record(mfn, 20, false);
          record.data_offset = 7;
          break;
        default:
          break;
      }
      AddRecord(fx, record);
    }
    // Absent, deleted and empty places around them are not looked at.
    SetPointer(fx, mfn + 1, 0);
    SetPointer(fx, mfn + 2, -2048);
    TempDir dir;
    HandleBox db;
    OpenStem(WriteFixture(fx, dir.path(), "cds"), *db);
    EXPECT_EQ(db->Layout, c.layout) << c.what;
  }
}

TEST(LeaderLayoutTest, PaddedRecordsStraddlingTheWindowEnd) {
  struct Case {
    int32_t block;
    int32_t offset;
    int fields;
  };
  // Offsets count from 0 in 512-byte blocks. At 494 a classic leader would just fit, since 494 +
  // 18 = 512, but the padded one runs 2 bytes over. At 488 the leader ends at 508 and the first
  // 6-byte directory entry is split. At 300 the header fits and the long last field crosses. The
  // 100 fields at 499 make a directory of 600 bytes, longer than a block.
  const Case cases[] = {{3, 500, 10}, {3, 494, 10}, {3, 499, 100}, {3, 300, 3}, {2, 488, 40}};
  for (const Case& c : cases) {
    IsisFixture fx;
    AddRecord(fx, Record(1, 2, true));
    AddRecord(fx, Record(2, 2, true));
    RecordSpec record = Record(3, c.fields, true);
    // Longer than the 255 bytes FieldText returns, so the check below expects the shortened text.
    record.fields.back().text = std::string(600, 'p');
    // PutRecord writes at a chosen block and offset and returns the pointer, which must be entered
    // for MFN 3 before ReadRecord can find it.
    SetPointer(fx, 3, PutRecord(fx, c.block, c.offset, record));
    TempDir dir;
    HandleBox db;
    OpenStem(WriteFixture(fx, dir.path(), "cds"), *db);
    ASSERT_EQ(db->Layout, LeaderLayout::kPadded);
    ReadRecord(3, false, *db);
    EXPECT_EQ(db->Leader.EntryCount, c.fields);
    EXPECT_EQ(db->Leader.HeaderLength, 20 + 6 * c.fields);
    ASSERT_EQ(FieldCount(*db), c.fields) << c.offset;
    for (int i = 0; i < c.fields; ++i) {
      EXPECT_EQ(ToString(FieldText(static_cast<uint8_t>(i + 1), *db)), record.fields[static_cast<size_t>(i)].text.substr(0, 255));
    }
  }
}

TEST(LeaderLayoutTest, ProbingLeavesTheWindowsAndPositionsAlone) {
  // The first records lie far from the window, and the first 130 MFNs are absent, so the
  // probe reads leaders and a second cross-reference block aside.
  IsisFixture fx;
  fx.next_block = 40;
  fx.next_offset = 0;
  // A cross-reference block holds 127 pointers, so MFN 131 lies in the second one and the probe
  // must go beyond the block loaded at opening.
  for (int32_t mfn = 131; mfn <= 140; ++mfn) AddRecord(fx, Record(mfn, 4, true));
  TempDir dir;
  const std::string stem = WriteFixture(fx, dir.path(), "cds");
  HandleBox db;
  AccessMark mark(*db);
  OpenStem(stem, *db);
  ASSERT_EQ(db->Layout, LeaderLayout::kPadded);
  // Three reads are what opening costs when the probe needs none; the rest are one for the second
  // cross-reference block and one for each leader probed.
  EXPECT_EQ(mark.reads(), 3 + 1 + kLayoutProbeRecords);
  EXPECT_EQ(mark.seeks(), 0);
  EXPECT_EQ(db->LoadedMstBlock, 1);
  EXPECT_EQ(db->WindowBlock, 1);
  EXPECT_EQ(db->LoadedXrfBlock, 1);
  // Both files must stand just past what is loaded, two master blocks and one cross-reference
  // block, so that the next read in sequence needs no seek.
  EXPECT_EQ(db->MstFile.position, 2 * kBlockSize);
  EXPECT_EQ(db->XrfFile.position, kBlockSize);
  const IsisFiles files = BuildFiles(fx);
  // The block numbers alone would not reveal a buffer overwritten by the probe, so the bytes are
  // compared with the start of each file.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(db->Window), kWindowSize), files.mst.substr(0, kWindowSize));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(db->XrfBlock), kBlockSize), files.xrf.substr(0, kBlockSize));
  // Reading on costs what it costs without a probe: MFN 128 reads on into block 2.
  AccessMark after(*db);
  // MFN 128 is the first pointer of cross-reference block 2 and is absent, so that block is the
  // only thing read.
  ReadRecord(128, false, *db);
  EXPECT_EQ(after.reads(), 1);
  EXPECT_EQ(after.seeks(), 0);
}

TEST(LeaderLayoutTest, LeadersInTheWindowCostNoRead) {
  IsisFixture fx;
  // The twelve records take under 60 bytes each and so end within the two blocks that opening
  // loads. The probe can judge them from the window, leaving the three reads of opening itself.
  for (int32_t mfn = 1; mfn <= 12; ++mfn) AddRecord(fx, Record(mfn, 2, true));  // blocks 1 and 2
  TempDir dir;
  const std::string stem = WriteFixture(fx, dir.path(), "cds");
  HandleBox db;
  AccessMark mark(*db);
  OpenStem(stem, *db);
  EXPECT_EQ(db->Layout, LeaderLayout::kPadded);
  EXPECT_EQ(mark.reads(), 3);
}

}  // namespace
