// The database read from memory: the browser's reader over the mapped files finds exactly
// what it finds through the file system, without a system call a block.
#include "dump/mapped_database.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dump_test_util.h"
#include "isis/database_name.h"
#include "isis/record_reader.h"

namespace {

void OpenAs(const std::string& base, DatabaseHandle& db) {
  ShortText directory, name;
  SplitDatabaseArgument(MakeText(base), &directory, &name);
  OpenDatabase(directory, name, db);
}

TEST(MappedReading, EveryRecordOfEveryRealDatabaseReadsAlike) {
  for (const std::string& base : RealDatabases()) {
    auto from_files = std::make_unique<DatabaseHandle>();
    auto from_memory = std::make_unique<DatabaseHandle>();
    OpenAs(base, *from_files);
    OpenAs(base, *from_memory);
    MappedDatabase mapped;
    MapDatabase(*from_memory, &mapped);
    ASSERT_NE(mapped.xrf.bytes, nullptr) << ShortName(base);
    for (int32_t mfn = 0; mfn <= NextMfn(*from_files); ++mfn) {
      ReadRecord(mfn, false, *from_files);
      const long reads_between = from_memory->MstFile.counters.reads + from_memory->XrfFile.counters.reads;
      ReadRecord(mfn, false, *from_memory);
      EXPECT_EQ(from_memory->MstFile.counters.reads + from_memory->XrfFile.counters.reads, reads_between)
          << "a read went to the file system";
      const DatabaseHandle& a = *from_files;
      const DatabaseHandle& b = *from_memory;
      const std::string where = ShortName(base) + " MFN " + std::to_string(mfn);
      ASSERT_EQ(a.Status, b.Status) << where;
      ASSERT_EQ(a.Leader.Mfn, b.Leader.Mfn) << where;
      ASSERT_EQ(a.Leader.EntryCount, b.Leader.EntryCount) << where;
      ASSERT_EQ(FieldCount(a), FieldCount(b)) << where;
      for (int i = 1; i <= FieldCount(a); ++i) {
        ASSERT_EQ(a.Fields.Entries[i - 1].Tag, b.Fields.Entries[i - 1].Tag) << where;
        ASSERT_EQ(FieldText(static_cast<uint8_t>(i), a), FieldText(static_cast<uint8_t>(i), b)) << where;
      }
    }
    UnmapDatabase(*from_memory, &mapped);
    CloseDatabase(*from_files);
    CloseDatabase(*from_memory);
  }
}

// Reads past the mapped bytes find the end of the file as reads from the file do: a record
// present only in part is error 100, a read at the end gets nothing.
TEST(MappedReading, TheEndOfTheBytesIsTheEndOfTheFile) {
  TempDir dir;
  const std::string path = dir.Write("F.DAT", std::string(700, 'q'));
  DosFile file;
  ASSERT_EQ(DosOpen(path, &file), 0);
  const std::string bytes(700, 'm');
  DosReadFromMemory(&file, reinterpret_cast<const uint8_t*>(bytes.data()), 700);
  uint8_t record[kDosRecordSize];
  EXPECT_EQ(DosReadRecord(&file, record), 0);
  EXPECT_EQ(record[0], 'm');
  EXPECT_EQ(record[511], 'm');
  EXPECT_EQ(DosReadRecord(&file, record), dos_error::kDiskRead);  // 188 bytes left
  ASSERT_EQ(DosSeekRecord(&file, 5), 0);
  size_t got = 1;
  EXPECT_EQ(DosReadBytes(&file, record, 10, &got), 0);
  EXPECT_EQ(got, 0u);
  // Turned back to the file, the file's own bytes come again.
  DosReadFromMemory(&file, nullptr, 0);
  ASSERT_EQ(DosSeekRecord(&file, 0), 0);
  EXPECT_EQ(DosReadRecord(&file, record), 0);
  EXPECT_EQ(record[0], 'q');
  EXPECT_EQ(DosClose(&file), 0);
}

}  // namespace
