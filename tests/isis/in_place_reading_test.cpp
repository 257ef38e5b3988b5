// The export's reading of records in place against the browser's record reader: for every
// record of every real database, of fixtures placed near the ends of blocks and of files cut
// at many lengths, ReadWholeRecord finds what ReadRecord (with its field table, or with
// GatherWholeFields) finds, or ends with the same run-time error; and it does read most
// records in place, not through the reader.
#include "isis/whole_record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "isis/database_name.h"
#include "dump/dump_test_util.h"
#include "isis/record_reader.h"
#include "platform/halt.h"
#include "support/isis_writer.h"

namespace {

struct Reading {
  std::unique_ptr<DatabaseHandle> db = std::make_unique<DatabaseHandle>();
  RecordWindows windows;
  explicit Reading(const std::string& base) {
    ShortText directory, name;
    SplitDatabaseArgument(MakeText(base), &directory, &name);
    OpenDatabase(directory, name, *db);
    OpenRecordWindows(*db, &windows);
  }
  ~Reading() { CloseDatabase(*db); }
};

using Field = std::pair<int16_t, std::string>;

struct Seen {
  std::optional<int> error;  // the run-time error's code
  int status = -1;
  int32_t leader_mfn = 0;
  std::vector<Field> fields;
  int64_t field_bytes = 0;  // what the record says its fields hold
  bool cut = false;
  bool in_place = false;
  bool operator==(const Seen& o) const {
    return error == o.error && status == o.status && leader_mfn == o.leader_mfn && fields == o.fields &&
           field_bytes == o.field_bytes && cut == o.cut;
  }
};

std::string Bytes(const uint8_t* bytes, int64_t count) {
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

template <class Read>
Seen Catch(Read read) {
  Seen seen;
  try {
    read(seen);
  } catch (const RunTimeError& e) {
    seen = Seen{};
    seen.error = e.code;
  }
  return seen;
}

// What the listing takes: the status, the leader's MFN and the field table's fields.
Seen ListedInPlace(int32_t mfn, Reading& r, WholeRecord& record) {
  return Catch([&](Seen& seen) {
    ReadWholeRecord(mfn, true, *r.db, r.windows, &record);
    seen.status = record.status;
    seen.in_place = record.in_place;
    if (record.status > 1) return;  // the listing shows nothing of these
    if (!record.in_place) {
      seen.leader_mfn = r.db->Leader.Mfn;
      for (int i = 1; i <= FieldCount(*r.db); ++i) {
        seen.fields.emplace_back(r.db->Fields.Entries[i - 1].Tag, ToString(FieldText(static_cast<uint8_t>(i), *r.db)));
      }
      return;
    }
    seen.leader_mfn = record.leader_mfn;
    for (int i = 0; i < ListedFieldCount(record); ++i) {
      const WholeField& f = record.fields[static_cast<size_t>(i)];
      seen.fields.emplace_back(f.tag, Bytes(f.bytes, f.listed));
    }
  });
}

Seen ListedByReader(int32_t mfn, Reading& r) {
  return Catch([&](Seen& seen) {
    ReadRecord(mfn, false, *r.db);
    seen.status = CurrentStatus(*r.db);
    if (seen.status > 1) return;
    seen.leader_mfn = r.db->Leader.Mfn;
    for (int i = 1; i <= FieldCount(*r.db); ++i) {
      seen.fields.emplace_back(r.db->Fields.Entries[i - 1].Tag, ToString(FieldText(static_cast<uint8_t>(i), *r.db)));
    }
  });
}

void TakeWhole(const WholeRecord& record, Seen& seen) {
  seen.status = record.status;
  seen.leader_mfn = record.leader_mfn;
  seen.in_place = record.in_place;
  seen.cut = record.cut;
  int64_t bytes = 0;
  for (const WholeField& f : record.fields) {
    seen.fields.emplace_back(f.tag, Bytes(f.bytes, f.length));
    bytes += f.length;
  }
  seen.field_bytes = record.field_bytes;
  EXPECT_EQ(record.field_bytes, bytes) << "MFN " << record.leader_mfn;
}

Seen WholeInPlace(int32_t mfn, Reading& r, WholeRecord& record) {
  return Catch([&](Seen& seen) {
    ReadWholeRecord(mfn, false, *r.db, r.windows, &record);
    TakeWhole(record, seen);
  });
}

Seen WholeByReader(int32_t mfn, Reading& r, WholeRecord& record) {
  return Catch([&](Seen& seen) {
    ReadRecord(mfn, true, *r.db);
    GatherWholeFields(*r.db, r.windows.mst, &record);
    TakeWhole(record, seen);
  });
}

struct Ways {
  int64_t in_place = 0;   // records with fields read in place
  int64_t by_reader = 0;  // records left to the reader
  int64_t errors = 0;
};

// Every MFN of the database both ways and in both forms; returns which ways they took.
Ways CompareEveryRecord(const std::string& base, const std::string& name) {
  std::unique_ptr<Reading> opened_a, opened_b;
  try {
    opened_a = std::make_unique<Reading>(base);
    opened_b = std::make_unique<Reading>(base);
  } catch (const RunTimeError&) {
    return {};  // a file cut before its first records does not open, whoever reads it
  }
  Reading& in_place = *opened_a;
  Reading& by_reader = *opened_b;
  WholeRecord a, b;
  Ways ways;
  for (int32_t mfn = 1; mfn < NextMfn(*by_reader.db); ++mfn) {
    const std::string where = name + " MFN " + std::to_string(mfn);
    const Seen listed = ListedInPlace(mfn, in_place, a);
    EXPECT_EQ(listed, ListedByReader(mfn, by_reader)) << where << " (listing)";
    const Seen whole = WholeInPlace(mfn, in_place, a);
    EXPECT_EQ(whole, WholeByReader(mfn, by_reader, b)) << where << " (whole fields)";
    ways.in_place += whole.in_place && whole.status <= 1 && !whole.fields.empty();
    ways.by_reader += !whole.in_place && !whole.error;
    ways.errors += whole.error.has_value();
    if (::testing::Test::HasFailure()) break;
  }
  return ways;
}

TEST(InPlaceReading, EveryRecordOfEveryRealDatabaseReadsAsTheReaderReadsIt) {
  int64_t placed = 0;
  for (const std::string& base : RealDatabases()) placed += CompareEveryRecord(base, ShortName(base)).in_place;
  EXPECT_GT(placed, 1000);  // the in-place way was taken, not only the reader's
}

std::vector<FieldSpec> ManyFields(int count, int length) {
  std::vector<FieldSpec> fields;
  for (int i = 0; i < count; ++i) {
    fields.push_back({.tag = static_cast<int16_t>(i % 3 + 1), .text = std::string(static_cast<size_t>(length), static_cast<char>('a' + i % 26))});
  }
  return fields;
}

// Records at the edges of what the in-place reading takes: straddling blocks and windows,
// more than 200 fields (and 256, whose low 8 bits are 0), more than 8000 bytes, lying lengths,
// and a last record whose window holds the file's partial block; the file then cut at every
// few hundred bytes.
TEST(InPlaceReading, RecordsAtTheEdgesAndFilesCutShortReadAsTheReaderReadsThem) {
  for (const bool padded : {false, true}) {
    IsisFixture fx;
    auto add = [&](RecordSpec r) {
      r.padded_leader = padded;
      AddRecord(fx, r);
    };
    add({.mfn = 1, .fields = {{10, "Machado de Assis"}, {10, "Dom Casmurro"}, {20, ""}}});
    fx.next_block = 3;
    fx.next_offset = 500;  // leader and directory straddle blocks 3 and 4
    add({.mfn = 2, .fields = ManyFields(10, 7)});
    fx.next_offset = 1010;  // the leader itself crosses the window's end
    add({.mfn = 3, .fields = ManyFields(3, 50)});
    add({.mfn = 4, .fields = ManyFields(250, 3)});
    add({.mfn = 5, .fields = ManyFields(256, 2)});
    add({.mfn = 6, .fields = ManyFields(3, 3000), .leader_status = 1});
    add({.mfn = 7, .fields = {{10, "kept"}, {.tag = 20, .text = "", .length = -5}, {30, "after"}}});
    add({.mfn = 8, .fields = {{.tag = 20, .text = "xyz", .length = 3000}}});
    add({.mfn = 9, .fields = {{245, std::string(255, 'x')}, {245, std::string(70, 'y')}}, .entry_count = -3});
    SetPointer(fx, 10, -2048);
    SetPointer(fx, 11, 0);
    add({.mfn = 12, .fields = {{1, "last"}}});
    IsisFiles files = BuildFiles(fx);
    const std::string name = padded ? "padded" : "classic";
    const auto full = static_cast<int64_t>(files.mst.size());
    Ways all;
    for (int64_t size = full; size > 512; size -= size > full - 2048 ? 97 : 1531) {
      TempDir dir;
      files.mst.resize(static_cast<size_t>(size));
      const std::string base = WriteFiles(files, dir.path(), "EDGE");
      const Ways ways = CompareEveryRecord(base, name + " cut at " + std::to_string(size));
      all.in_place += ways.in_place;
      all.by_reader += ways.by_reader;
      all.errors += ways.errors;
      if (::testing::Test::HasFailure()) return;
    }
    // Each way was met: in place, left to the reader for the ends, and the reader's errors.
    EXPECT_GT(all.in_place, 20) << name;
    EXPECT_GT(all.by_reader, 10) << name;
    EXPECT_GT(all.errors, 10) << name;
  }
}

// A record read after one that the reading cut says nothing of that cut: a deleted or absent
// record, read in place without a leader, was left marked cut by the record before it.
TEST(InPlaceReading, NothingOfTheRecordBeforeStaysWithTheNext) {
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{10, "one"}}});
  SetPointer(fx, 2, -2048);
  SetPointer(fx, 3, 0);
  AddRecord(fx, {.mfn = 4, .fields = {{10, "four"}, {20, "4"}}});
  // Whole blocks after the four, so that they are read in place.
  AddRecord(fx, {.mfn = 5, .fields = {{10, std::string(3000, 'x')}}});
  TempDir dir;
  Reading r(WriteFiles(BuildFiles(fx), dir.path(), "NEXT"));
  for (const bool listing : {false, true}) {
    for (int32_t mfn = 1; mfn <= 4; ++mfn) {
      WholeRecord record;
      record.cut = true;
      record.claimed_bytes = 12345;
      record.field_bytes = 678;
      ReadWholeRecord(mfn, listing, *r.db, r.windows, &record);
      EXPECT_TRUE(record.in_place) << mfn;
      EXPECT_FALSE(record.cut) << mfn;
      EXPECT_EQ(record.claimed_bytes, 0) << mfn;
      EXPECT_EQ(record.field_bytes, mfn == 1 ? 3 : mfn == 4 ? 5 : 0) << mfn;
    }
  }
}

// The platform's reads from memory (kept for other readers): reads past the bytes find the end of the file as reads from the file do: a record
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
