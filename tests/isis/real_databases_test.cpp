// The real databases of the shared test data: every one opens, every MFN reads, and the
// records of the classic-layout ones equal what a plain reading of their file bytes gives.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "isis/record_reader.h"
#include "isis_test_util.h"
#include "support/isis_writer.h"
#include "support/temp_dir.h"

namespace {

struct RealDatabase {
  const char* stem;
  int32_t next_mfn;
  bool classic;  // the 18-byte leader
};

const RealDatabase kDatabases[] = {
    {"abcd/acces/acces", 4, true},
    {"abcd/biblo/biblo", 225, true},
    {"abcd/copies/copies", 54, true},
    {"abcd/dcdspace/dcdspace", 1, true},
    {"abcd/loanobjects/loanobjects", 54, true},
    {"abcd/marc/marc", 299, true},
    {"abcd/marcuni/marcuni", 71, true},
    {"abcd/servers/servers", 57, true},
    {"abcd/suggestions/suggestions", 5, true},
    {"abcd/trans/trans", 7, true},
    {"abcd/unicode/unicode", 39, true},
    {"abcd/unimarc/unimarc", 19, true},
    {"abcd/users/users", 4, true},
    {"biblio-isis/winisis/bibl", 6, true},  // BIBL.mst beside BIBL.XRF
    {"abcd-linux/biblo/biblo", 237, false},
    {"abcd-linux/marc/marc", 299, false},
    {"abcd-linux/users/users", 4, false},
};

int32_t Int32At(const std::string& bytes, size_t at) {
  uint32_t bits = 0;
  for (size_t k = 0; k < 4; ++k) bits |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + k])) << (8 * k);
  return static_cast<int32_t>(bits);
}

int16_t Int16At(const std::string& bytes, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

struct PlainField {
  int16_t tag;
  std::string text;
};

// A classic record read straight from the master file's bytes, without any window: the place
// the pointer names, the leader, the directory and the fields one after the other.
std::vector<PlainField> PlainRecord(const std::string& mst, int32_t pointer, int32_t* mfn) {
  const int64_t place = pointer < 0 ? -static_cast<int64_t>(pointer) : pointer;
  int64_t offset = place % 2048;
  if (offset >= 1024) {
    offset -= 1024;
  } else if (offset >= 512) {
    offset -= 512;
  }
  const auto start = static_cast<size_t>((place / 2048 - 1) * 512 + offset);
  std::string bytes = mst.substr(std::min(start, mst.size()));
  bytes.resize(bytes.size() + 9000, '\0');  // past the end reads as zeros
  *mfn = Int32At(bytes, 0);
  const int16_t count = Int16At(bytes, 14);
  std::vector<PlainField> fields;
  size_t data = 18 + 6 * static_cast<size_t>(count);
  for (int i = 0; i < count; ++i) {
    const int16_t length = Int16At(bytes, 18 + 6 * static_cast<size_t>(i) + 4);
    fields.push_back({Int16At(bytes, 18 + 6 * static_cast<size_t>(i)), bytes.substr(data, static_cast<size_t>(length)).substr(0, 255)});
    data += static_cast<size_t>(length);
  }
  return fields;
}

std::string FindFile(const std::string& stem, const std::string& extension) {
  bool exists = false;
  return ResolveDosName(stem + extension, &exists);
}

TEST(RealDatabasesTest, EveryDatabaseOpensWithItsNextMfn) {
  for (const RealDatabase& real : kDatabases) {
    HandleBox db;
    OpenStem(TestDataPath(real.stem), *db);
    EXPECT_EQ(NextMfn(*db), real.next_mfn) << real.stem;
    EXPECT_EQ(db->Layout, real.classic ? LeaderLayout::kClassic : LeaderLayout::kPadded) << real.stem;
    CloseDatabase(*db);
  }
}

TEST(RealDatabasesTest, EveryMfnReadsAndClassicRecordsEqualTheirFileBytes) {
  for (const RealDatabase& real : kDatabases) {
    const std::string stem = TestDataPath(real.stem);
    const std::string mst = ReadFileBytes(FindFile(stem, ".MST"));
    const std::string xrf = ReadFileBytes(FindFile(stem, ".XRF"));
    HandleBox db;
    OpenStem(stem, *db);
    int checked = 0;
    for (int32_t mfn = 0; mfn <= NextMfn(*db); ++mfn) {
      ReadRecord(mfn, false, *db);
      const RecordStatus status = CurrentStatus(*db);
      ASSERT_LE(status, 3) << real.stem << " " << mfn;
      if (status > 1) continue;
      ASSERT_EQ(db->Leader.Mfn, mfn) << real.stem;
      if (!real.classic) continue;
      const size_t block = static_cast<size_t>(mfn - 1) / 127;
      const int32_t pointer = Int32At(xrf, block * 512 + 4 * (static_cast<size_t>(mfn - 1) % 127 + 1));
      int32_t stored_mfn = 0;
      const std::vector<PlainField> fields = PlainRecord(mst, pointer, &stored_mfn);
      ASSERT_EQ(db->Leader.Mfn, mfn) << real.stem;
      ASSERT_EQ(stored_mfn, mfn) << real.stem;
      ASSERT_EQ(FieldCount(*db), fields.size()) << real.stem << " " << mfn;
      for (size_t i = 0; i < fields.size(); ++i) {
        ASSERT_EQ(db->Fields.Entries[i].Tag, fields[i].tag) << real.stem << " " << mfn << " " << i + 1;
        ASSERT_EQ(ToString(FieldText(static_cast<uint8_t>(i + 1), *db)), fields[i].text)
            << real.stem << " " << mfn << " " << i + 1;
      }
      ++checked;
    }
    if (real.classic) {
      EXPECT_EQ(checked, real.next_mfn - 1) << real.stem;  // none is absent
    }
  }
}

TEST(RealDatabasesTest, KnownRecordsOfBibl) {
  HandleBox db;
  OpenStem(TestDataPath("biblio-isis/winisis/bibl"), *db);
  struct Case {
    int32_t mfn;
    RecordStatus status;
    uint8_t field;
    int16_t tag;
    std::string text;
  };
  const Case cases[] = {
      {1, 0, 1, 1, "00000000000001"},
      {1, 0, 13, 700, "^aHaynal^bAndr\x82"},  // é in code page 437
      {1, 0, 20, 997, "20041230204050"},
      {3, 1, 7, 200, "^aPsychoanalitic politics^eJacques Lacan and Freud's French Revolution"},
      {4, 0, 11, 610, "^aop\x86" "a psihologija"},
      {5, 0, 22, 225, "^aMcGraw-Hill series in Psychology"},
  };
  for (const Case& c : cases) {
    ReadRecord(c.mfn, false, *db);
    EXPECT_EQ(CurrentStatus(*db), c.status) << c.mfn;
    EXPECT_EQ(db->Fields.Entries[c.field - 1].Tag, c.tag) << c.mfn;
    EXPECT_EQ(ToString(FieldText(c.field, *db)).substr(0, c.text.size()), c.text) << c.mfn;
  }
}

// The padded databases read as classic ones are damaged input: leaders, directories and
// counts come out as nonsense (entry counts of several hundred among them), and every record
// still reads within the tables.
TEST(RealDatabasesTest, PaddedDatabasesReadAsClassicStayInsideTheTables) {
  for (const char* real : {"abcd-linux/biblo/biblo", "abcd-linux/marc/marc", "abcd-linux/users/users"}) {
    HandleBox db;
    OpenStem(TestDataPath(real), *db);
    db->Layout = LeaderLayout::kClassic;
    int most_entries = 0;
    for (int32_t mfn = 1; mfn < NextMfn(*db); ++mfn) {
      ReadRecord(mfn, false, *db);
      most_entries = std::max<int>(most_entries, db->Leader.EntryCount);
      ASSERT_LE(FieldCount(*db), kMaxDirectoryEntries);
      ASSERT_LE(db->Fields.FillPosition, kFieldDataSize + 1);
      for (uint8_t i = 1; i <= FieldCount(*db); ++i) FieldText(i, *db);
    }
    if (std::string(real) == "abcd-linux/marc/marc") {
      EXPECT_GT(most_entries, kMaxDirectoryEntries);
    }
  }
}

// Cut at every block boundary, a database gives records or a clean run-time error 100,
// never a crash or a hang.
TEST(RealDatabasesTest, TruncatedCopiesReadOrFailCleanly) {
  for (const char* real : {"biblio-isis/winisis/bibl", "abcd/servers/servers", "abcd-linux/users/users"}) {
    const std::string stem = TestDataPath(real);
    const std::string mst = ReadFileBytes(FindFile(stem, ".MST"));
    const std::string xrf = ReadFileBytes(FindFile(stem, ".XRF"));
    for (size_t blocks = 0; blocks * 512 <= mst.size(); ++blocks) {
      TempDir dir;
      const std::string copy = WriteFiles({mst.substr(0, blocks * 512), xrf}, dir.path(), "cut");
      HandleBox db;
      const Failure failure = FailureOf([&] {
        OpenStem(copy, *db);
        for (int32_t mfn = 1; mfn < NextMfn(*db) && mfn < 10000; ++mfn) {
          ReadRecord(mfn, false, *db);
          for (uint8_t i = 1; i <= FieldCount(*db); ++i) FieldText(i, *db);
        }
      });
      EXPECT_TRUE(failure.code == 0 || failure.code == 100) << real << " " << blocks << ": " << failure.detail;
    }
  }
}

}  // namespace
