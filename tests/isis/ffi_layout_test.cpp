// The FFI layouts: two versions of one Dublin Core catalogue (MasterType 768 from Windows,
// 1536 from Linux) read as records that name their own MFN with fields that read as text; a
// MasterType that is not 0 over records of another layout, and records whose layout cannot be
// told.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "charset/utf8.h"
#include "isis/record_reader.h"
#include "isis/whole_record.h"
#include "isis_test_util.h"
#include "platform/scripted_host.h"
#include "support/program_runner.h"
#include "support/isis_writer.h"
#include "support/temp_dir.h"

namespace {

// A field's text (the first 255 bytes): well-formed UTF-8, no control bytes; a character cut
// by the 255th byte aside.
bool ReadsAsText(const ShortText& text) {
  size_t at = 0;
  const size_t count = static_cast<size_t>(text.length);
  while (at < count) {
    const Utf8Char c = DecodeUtf8(text.bytes + at, count - at);
    if (!c.well_formed) return count == 255 && at + c.length == count;
    if (c.code_point < 0x20 || c.code_point == 0x7F) return false;
    at += c.length;
  }
  return count > 0;
}

std::string Field(const DatabaseHandle& db, int16_t tag) {
  for (uint8_t i = 1; i <= FieldCount(db); ++i) {
    if (db.Fields.Entries[i - 1].Tag == tag) return ToString(FieldText(i, db));
  }
  return "(none)";
}

struct DublinCore {
  const char* stem;
  LeaderLayout layout;
  int pointer_shift;
  int32_t next_mfn;
};

const DublinCore kDublinCore[] = {
    {"abcd/dubcore/dubcore", LeaderLayout::kFfi, 3, 6},
    {"abcd-linux/dubcore/dubcore", LeaderLayout::kFfiAligned, 6, 5},
};

// "2021-10-06 14:38:00": digits where the form has 9, the form's other bytes as they stand.
// (Not std::regex, whose inlined code warns in an optimised GCC build.)
bool IsDateTime(const std::string& text) {
  static constexpr char kForm[] = "9999-99-99 99:99:99";
  if (text.size() != std::strlen(kForm)) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kForm[i] == '9' ? !digit : text[i] != kForm[i]) return false;
  }
  return true;
}

TEST(FfiLayoutTest, BothDublinCoreVersionsListTheirRecords) {
  for (const DublinCore& c : kDublinCore) {
    SCOPED_TRACE(c.stem);
    HandleBox db;
    OpenStem(TestDataPath(c.stem), *db);
    EXPECT_EQ(db->Layout, c.layout);
    EXPECT_EQ(db->PointerShift, c.pointer_shift);
    EXPECT_TRUE(db->LayoutTold);
    ASSERT_EQ(NextMfn(*db), c.next_mfn);
    for (int32_t mfn = 1; mfn < NextMfn(*db); ++mfn) {
      SCOPED_TRACE(mfn);
      ReadRecord(mfn, false, *db);
      EXPECT_EQ(CurrentStatus(*db), 0);
      EXPECT_EQ(db->Leader.Mfn, mfn);
      EXPECT_EQ(db->Leader.HeaderLength, db->Leader.DataOffset);
      ASSERT_GE(FieldCount(*db), 5);
      for (uint8_t i = 1; i <= FieldCount(*db); ++i) {
        EXPECT_TRUE(ReadsAsText(FieldText(i, *db))) << ToString(FieldText(i, *db));
      }
      // Every record carries its number; the full ones the date they were stored.
      EXPECT_EQ(Field(*db, 111), std::to_string(mfn));
      if (mfn <= 2) {
        EXPECT_TRUE(IsDateTime(Field(*db, 112))) << Field(*db, 112);
      }
    }
    // Titles and names where Dublin Core puts them.
    ReadRecord(1, false, *db);
    EXPECT_EQ(Field(*db, 1), "titel with amharic \xe1\x8a\xa0\xe1\x88\xb5\xe1\x88\x98");
    EXPECT_EQ(Field(*db, 2), "Fred");
    EXPECT_EQ(Field(*db, 7), "2021-10-06T14:38:00Z");
  }
  HandleBox windows;
  OpenStem(TestDataPath("abcd/dubcore/dubcore"), *windows);
  ReadRecord(2, false, *windows);
  EXPECT_EQ(Field(*windows, 1), "International Marketing Management: Text and Cases");
  EXPECT_EQ(Field(*windows, 2), "U. C. Mathur");
}

// The 18- and 20-byte databases beside them are read as before: MasterType 0 keeps to the
// classic decision.
TEST(FfiLayoutTest, ClassicAndPaddedDatabasesKeepTheirLayouts) {
  const struct {
    const char* stem;
    LeaderLayout layout;
  } cases[] = {{"abcd/marc/marc", LeaderLayout::kClassic},
               {"abcd-linux/marc/marc", LeaderLayout::kPadded},
               {"abcd/users/users", LeaderLayout::kClassic},
               {"abcd-linux/users/users", LeaderLayout::kPadded},
               {"biblio-isis/winisis/BIBL", LeaderLayout::kClassic}};
  for (const auto& c : cases) {
    HandleBox db;
    OpenStem(TestDataPath(c.stem), *db);
    EXPECT_EQ(db->Layout, c.layout) << c.stem;
    EXPECT_EQ(db->PointerShift, 0) << c.stem;
    EXPECT_TRUE(db->LayoutTold) << c.stem;
  }
}

IsisFiles WithMasterType(IsisFiles files, uint16_t type) {
  files.mst[14] = static_cast<char>(type & 0xFF);
  files.mst[15] = static_cast<char>(type >> 8);
  return files;
}

// A MasterType that is not 0 makes the FFI layouts candidates; the records decide.
TEST(FfiLayoutTest, DecisionWhenMasterTypeIsNotZero) {
  IsisFixture sound;
  IsisFixture padded;
  for (int32_t mfn = 1; mfn <= 8; ++mfn) {
    AddRecord(sound, {.mfn = mfn, .fields = {{10, "campo " + std::to_string(mfn)}, {20, "outro"}}});
    AddRecord(padded, {.mfn = mfn, .fields = {{10, "campo"}}, .padded_leader = true});
  }
  // Records of the 20-byte leader on 64-byte boundaries, their pointers shifted right by 6 as
  // a MasterType of 1536 says: what the Linux-made gnoctrl files hold.
  IsisFixture shifted;
  for (int32_t mfn = 1; mfn <= 8; ++mfn) {
    shifted.next_offset = (shifted.next_offset + 63) / 64 * 64;
    if (shifted.next_offset >= kBlockSize) {
      ++shifted.next_block;
      shifted.next_offset -= kBlockSize;
    }
    const int32_t pointer = AddRecord(shifted, {.mfn = mfn, .fields = {{10, "campo " + std::to_string(mfn)}}, .padded_leader = true});
    SetPointer(shifted, mfn, pointer >> 6);
  }
  IsisFiles damaged = BuildFiles(sound);
  for (size_t at = 64; at < damaged.mst.size(); ++at) damaged.mst[at] = static_cast<char>(0x5A ^ (at * 7));
  IsisFixture empty;
  const struct {
    const char* what;
    IsisFiles files;
    LeaderLayout layout;
    int shift;
    bool told;
  } cases[] = {
      {"classic records behind 768", WithMasterType(BuildFiles(sound), 768), LeaderLayout::kClassic, 0, true},
      {"padded records behind 1536", WithMasterType(BuildFiles(padded), 1536), LeaderLayout::kPadded, 0, true},
      {"padded records behind 1536, pointers shifted", WithMasterType(BuildFiles(shifted), 1536), LeaderLayout::kPadded,
       6, true},
      {"classic records behind a MasterType of no known kind", WithMasterType(BuildFiles(sound), 0x0301),
       LeaderLayout::kClassic, 0, true},
      {"a shift too large for a block", WithMasterType(BuildFiles(sound), 0x0C00), LeaderLayout::kClassic, 0, true},
      {"damaged records behind 768", WithMasterType(damaged, 768), LeaderLayout::kClassic, 0, false},
      {"damaged records behind 1", WithMasterType(damaged, 1), LeaderLayout::kClassic, 0, false},
      {"no record behind 768", WithMasterType(BuildFiles(empty), 768), LeaderLayout::kFfi, 3, true},
      {"damaged records behind 0 stay classic", damaged, LeaderLayout::kClassic, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    HandleBox db;
    OpenStem(WriteFiles(c.files, dir.path(), "cds"), *db);
    EXPECT_EQ(db->Layout, c.layout);
    EXPECT_EQ(db->PointerShift, c.shift);
    EXPECT_EQ(db->LayoutTold, c.told);
    // Whatever was decided, every MFN reads inside the tables.
    for (int32_t mfn = 1; mfn < NextMfn(*db); ++mfn) {
      ReadRecord(mfn, false, *db);
      EXPECT_LE(db->Fields.FillPosition, kFieldDataSize + 1);
    }
  }
}

// The shifted padded files read in both programs: the browser's reader and the export's
// whole records find every record's field.
TEST(FfiLayoutTest, ShiftedPointersToPaddedLeadersReadInBothPrograms) {
  IsisFixture shifted;
  for (int32_t mfn = 1; mfn <= 30; ++mfn) {
    shifted.next_offset = (shifted.next_offset + 63) / 64 * 64;
    if (shifted.next_offset >= kBlockSize) {
      ++shifted.next_block;
      shifted.next_offset -= kBlockSize;
    }
    const int32_t pointer = AddRecord(shifted, {.mfn = mfn, .fields = {{10, "registro " + std::to_string(mfn)}, {20, "x"}},
                                                .padded_leader = true});
    SetPointer(shifted, mfn, pointer >> 6);
  }
  TempDir dir;
  const std::string stem = WriteFiles(WithMasterType(BuildFiles(shifted), 1536), dir.path(), "gnoctrl");
  HandleBox db;
  OpenStem(stem, *db);
  ASSERT_TRUE(db->LayoutTold);
  RecordWindows windows;
  OpenRecordWindows(*db, &windows);
  WholeRecord record;
  for (int32_t mfn = 1; mfn <= 30; ++mfn) {
    ReadRecord(mfn, false, *db);
    EXPECT_EQ(CurrentStatus(*db), 0) << mfn;
    EXPECT_EQ(Field(*db, 10), "registro " + std::to_string(mfn));
    ReadWholeRecord(mfn, false, *db, windows, &record);
    ASSERT_EQ(record.fields.size(), 2u) << mfn;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.fields[0].bytes), static_cast<size_t>(record.fields[0].length)),
              "registro " + std::to_string(mfn));
  }
}

// A field whose length needs 32 bits: the table holds what it has room for, and the fields
// after it are empty rather than read from the wrong bytes.
TEST(FfiLayoutTest, LengthsBeyond16BitsFillTheTable) {
  IsisFiles files = BuildFiles(IsisFixture{});
  files = WithMasterType(files, 768);
  // One record at block 1, offset 64: leader of 22 bytes and two entries of 10.
  std::string record(22 + 20, '\0');
  const auto put32 = [&](size_t at, int32_t v) { PutInt32(reinterpret_cast<uint8_t*>(record.data() + at), v); };
  const auto put16 = [&](size_t at, int16_t v) { PutInt16(reinterpret_cast<uint8_t*>(record.data() + at), v); };
  const int32_t first_length = 70000;
  put32(0, 1);
  put32(4, 42 + first_length + 3);
  put32(14, 42);  // DataOffset
  put16(18, 2);   // EntryCount
  put16(22, 245);
  put32(24, 0);
  put32(28, first_length);
  put16(32, 246);
  put32(34, first_length);
  put32(38, 3);
  record += std::string(static_cast<size_t>(first_length), 'a') + "bcd";
  files.mst.resize(64);
  files.mst += record;
  files.mst.resize((files.mst.size() + kBlockSize - 1) / kBlockSize * kBlockSize, '\0');
  PutInt32(reinterpret_cast<uint8_t*>(files.mst.data() + 4), 2);  // NextMfn
  files.xrf.assign(kBlockSize, '\0');
  PutInt32(reinterpret_cast<uint8_t*>(files.xrf.data() + 4), (1 * 2048 + 64) >> 3);
  TempDir dir;
  HandleBox db;
  OpenStem(WriteFiles(files, dir.path(), "cds"), *db);
  ASSERT_EQ(db->Layout, LeaderLayout::kFfi);
  ReadRecord(1, false, *db);
  ASSERT_EQ(FieldCount(*db), 2);
  EXPECT_EQ(db->DirEntries[0].Length, INT16_MAX);
  EXPECT_EQ(db->Fields.Entries[0].Length, kFieldDataSize);
  EXPECT_EQ(ToString(FieldText(1, *db)), std::string(255, 'a'));
  EXPECT_EQ(db->Fields.Entries[1].Length, 0);
  // The whole entry keeps the true length for readers of whole fields.
  const WideDirectoryEntry whole = DirectoryEntryAt(reinterpret_cast<const uint8_t*>(record.data() + 22), *db);
  EXPECT_EQ(whole.Tag, 245);
  EXPECT_EQ(whole.Length, first_length);
}

// The browser shows an FFI record as it shows any: the MFN line, then a line group a field.
TEST(FfiLayoutTest, TheBrowserShowsAnFfiRecord) {
  for (const char* stem : {"abcd/dubcore/dubcore", "abcd-linux/dubcore/dubcore"}) {
    SCOPED_TRACE(stem);
    ScriptedHost host(TypedKeys("X"));
    host.RecordScreens(true);
    const ProgramRun run = RunScripted({TestDataPath(stem)}, host);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    ASSERT_EQ(host.screens_at_keys().size(), 1u);
    const ScreenSnapshot& screen = host.screens_at_keys()[0];
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(screen.Row(row));
    const auto has_row = [&](const std::string& start) {
      for (const std::string& row : rows) {
        if (row.rfind(start, 0) == 0) return true;
      }
      return false;
    };
    EXPECT_TRUE(has_row("MFN : 1.")) << ::testing::PrintToString(rows);
    EXPECT_TRUE(has_row("  1: titel with amharic ")) << ::testing::PrintToString(rows);
    EXPECT_TRUE(has_row("  2: Fred.")) << ::testing::PrintToString(rows);
    EXPECT_TRUE(has_row("  7: 2021-10-06T14:38:00Z.")) << ::testing::PrintToString(rows);
  }
}

}  // namespace
