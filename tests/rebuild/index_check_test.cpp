// The stored index against its rebuild: a base whose record was changed after the inversion
// (the change and its record named, the record flagged in the cross-reference file), the
// Linux-made index whose words next to subfield marks are garbled, and biblo with its own
// upper-case table, which differs only where the table differs.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inverted/inverted_file.h"
#include "rebuild/index_check.h"
#include "rebuild/rebuild_test_util.h"

namespace {

std::vector<std::string> KeysOf(const IndexCheck& check, IndexDifference::Kind kind) {
  std::vector<std::string> keys;
  for (const IndexDifference& d : check.Details) {
    if (d.What == kind) keys.push_back(d.Key);
  }
  return keys;
}

bool Check(const std::string& stem, Rebuilt* rebuilt, IndexCheck* check, const std::string& fst = "",
           const IndexTableFiles& named = {}) {
  if (!RebuildBase(stem, rebuilt, named, fst)) {
    ADD_FAILURE() << rebuilt->error;
    return false;
  }
  auto stored = std::make_unique<InvertedFile>();
  EXPECT_EQ(OpenInvertedFile(stem, 1 << 20, *stored), InvertedOpening::kOpened) << stored->Error;
  auto built = std::make_unique<InvertedFile>();
  OpenBuiltIndex(rebuilt->index, 1 << 20, *built);
  std::string error;
  const bool ok = CompareIndexes(*stored, *built, 10000, check, &error);
  EXPECT_TRUE(ok) << error;
  check->ChangedSince = RecordsChangedSinceInversion(*rebuilt->db);
  CloseInvertedFile(*stored);
  return ok;
}

TEST(IndexCheckTest, ARecordChangedAfterTheInversionIsNamed) {
  TempDir dir;
  const std::string from = std::string(ZEMPORAL_TESTDATA_DIR) + "/../bases/users/data/";
  for (const char* name : {"users.mst", "users.xrf", "users.cnt", "users.n01", "users.l01", "users.n02", "users.l02",
                           "users.ifp", "users.fst", "isisuc.tab", "isisac.tab"}) {
    dir.Write(name, ReadFileBytes(from + name));
  }
  // MFN 2 ("Reyes, Josefa", at byte 1176 of the master file) becomes "Rayes, Josefa", and its
  // cross-reference pointer (block 3, offset 14) takes the flag of a modified record.
  std::string mst = ReadFileBytes(dir.File("users.mst"));
  ASSERT_EQ(mst.substr(1176, 5), "Reyes");
  mst[1177] = 'a';
  dir.Write("users.mst", mst);
  std::string xrf = ReadFileBytes(dir.File("users.xrf"));
  const int32_t flagged = 3 * 2048 + 14 + 512;
  for (int k = 0; k < 4; ++k) xrf[8 + static_cast<size_t>(k)] = static_cast<char>((flagged >> (8 * k)) & 0xff);
  dir.Write("users.xrf", xrf);

  Rebuilt rebuilt;
  IndexCheck check;
  ASSERT_TRUE(Check(dir.File("users"), &rebuilt, &check));
  EXPECT_EQ(check.Records, std::vector<int32_t>{2});
  EXPECT_EQ(check.ChangedSince, std::vector<int32_t>{2});
  const std::vector<std::string> only_stored = KeysOf(check, IndexDifference::kOnlyStored);
  const std::vector<std::string> only_rebuilt = KeysOf(check, IndexDifference::kOnlyRebuilt);
  EXPECT_EQ(only_stored, (std::vector<std::string>{"NO_REYES, JOSEFA", "REYES", "REYES, JOSEFA"}));
  EXPECT_EQ(only_rebuilt, (std::vector<std::string>{"NO_RAYES, JOSEFA", "RAYES", "RAYES, JOSEFA"}));
  EXPECT_EQ(check.OtherPostings, 0);
  for (const IndexDifference& d : check.Details) {
    for (const auto& p : d.OnlyStored) EXPECT_EQ(p[0], 2) << d.Key;
    for (const auto& p : d.OnlyRebuilt) EXPECT_EQ(p[0], 2) << d.Key;
  }
  EXPECT_EQ(check.StoredTerms, 36);
  EXPECT_EQ(check.RebuiltTerms, 36);
}

TEST(IndexCheckTest, TheLinuxMadeIndexDiffersWhereItGarbledWords) {
  Rebuilt rebuilt;
  IndexCheck check;
  ASSERT_TRUE(Check(std::string(ZEMPORAL_TESTDATA_DIR) + "/abcd-linux/marc/marc", &rebuilt, &check,
                    BasePath("marc") + ".fst"));
  const std::vector<std::string> only_stored = KeysOf(check, IndexDifference::kOnlyStored);
  ASSERT_FALSE(only_stored.empty());
  EXPECT_FALSE(check.Records.empty());
  EXPECT_TRUE(check.ChangedSince.empty());
  // Every difference is named with its records: the garbled keys hold what the rebuild does not.
  for (const IndexDifference& d : check.Details) {
    EXPECT_FALSE(d.OnlyStored.empty() && d.OnlyRebuilt.empty()) << d.Key;
  }
  // Most of the index is the same catalogue.
  EXPECT_LT(check.OnlyStored + check.OnlyRebuilt + check.OtherPostings, check.StoredTerms / 10);
}

TEST(IndexCheckTest, BibloWithItsOwnTableDiffersOnlyInTheKeysTheTableChanges) {
  Rebuilt rebuilt;
  IndexCheck check;
  ASSERT_TRUE(Check(BasePath("biblo"), &rebuilt, &check));
  ASSERT_GT(check.OnlyStored, 0);
  EXPECT_EQ(check.OnlyStored, check.OnlyRebuilt);
  for (const IndexDifference& d : check.Details) {
    if (d.What == IndexDifference::kOnlyStored) {
      EXPECT_NE(d.Key.find('\xD1'), std::string::npos) << d.Key;  // the stored index keeps Ñ
    } else if (d.What == IndexDifference::kOnlyRebuilt) {
      EXPECT_EQ(d.Key.find('\xD1'), std::string::npos) << d.Key;  // the base's table makes it N
    }
  }
}

}  // namespace
