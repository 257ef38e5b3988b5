// The shipped demo database: its files are what the generator makes, and it holds the cases
// it is there to show.
#include "support/demo_database.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "isis/record_reader.h"
#include "isis_test_util.h"
#include "support/temp_dir.h"

namespace {

const std::string kShippedStem = std::string(ZEMPORAL_SOURCE_DIR) + "/demo/" + kDemoBaseName;

TEST(DemoDatabaseTest, ShippedFilesAreWhatTheGeneratorMakes) {
  const IsisFiles files = DemoFiles();
  // If this fails after a change to the catalogue, run the make_demo target and commit demo/.
  EXPECT_TRUE(ReadFileBytes(kShippedStem + ".MST") == files.mst);
  EXPECT_TRUE(ReadFileBytes(kShippedStem + ".XRF") == files.xrf);
}

TEST(DemoDatabaseTest, HoldsEveryCaseItShows) {
  HandleBox db;
  OpenStem(kShippedStem, *db);
  ASSERT_EQ(NextMfn(*db), 31);
  std::set<int> lengths;
  int neighbouring_repeats = 0;
  int spanning = 0;
  for (int32_t mfn = 1; mfn < NextMfn(*db); ++mfn) {
    ReadRecord(mfn, false, *db);
    const RecordStatus expected = mfn == kDemoAbsentMfn ? 3 : mfn == kDemoPurgedMfn ? 2 : mfn == kDemoDeletedMfn ? 1 : 0;
    EXPECT_EQ(CurrentStatus(*db), expected) << mfn;
    if (expected >= 2) continue;
    EXPECT_EQ(db->Leader.Mfn, mfn);
    const int32_t data_bytes = db->Fields.FillPosition - 1;
    if ((db->RecordPosition - 1) % kBlockSize + db->Leader.HeaderLength + data_bytes > kBlockSize) ++spanning;
    for (uint8_t i = 1; i <= FieldCount(*db); ++i) {
      lengths.insert(db->Fields.Entries[i - 1].Length);
      if (i > 1 && db->Fields.Entries[i - 1].Tag == db->Fields.Entries[i - 2].Tag) ++neighbouring_repeats;
    }
  }
  for (int length : {70, 71, 140, 255}) EXPECT_EQ(lengths.count(length), 1u) << length;
  EXPECT_GT(*lengths.rbegin(), 255);
  EXPECT_LT(*lengths.begin(), 10);
  EXPECT_GE(neighbouring_repeats, 5);
  EXPECT_GE(spanning, 5);
}

TEST(DemoDatabaseTest, TextsAreDosBytes) {
  HandleBox db;
  OpenStem(kShippedStem, *db);
  ReadRecord(2, false, *db);
  EXPECT_EQ(ToString(FieldText(2, *db)), "Mem\xA2rias p\xA2stumas de Br\xA0s Cubas");
  ReadRecord(4, false, *db);
  EXPECT_EQ(ToString(FieldText(3, *db)), "Lisboa: Ant\xA2nio Gon\x87" "alvez, 1572");
  ReadRecord(10, false, *db);
  EXPECT_EQ(ToString(FieldText(2, *db)), "Grande sert\x84o: veredas");
}

}  // namespace
