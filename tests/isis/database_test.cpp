// The database handle: opening, naming, block loads and their file accesses, the control
// record, and the run-time errors of failing files.
#include "isis/database.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "isis/record_reader.h"
#include "isis_test_util.h"
#include "support/isis_writer.h"
#include "support/temp_dir.h"

namespace {

ShortText Bytes(std::initializer_list<uint8_t> bytes) {
  ShortText text;
  for (uint8_t b : bytes) AppendChar(text, b);
  return text;
}

// A master file whose block n is filled with the byte n, beside a one-block XRF.
IsisFiles NumberedBlocks(int blocks) {
  IsisFixture fx;
  fx.control = ControlRecord{0, 1, 1, 64, 0};
  for (int b = 2; b <= blocks; ++b) PutBytes(fx, b, 0, std::string(kBlockSize, static_cast<char>(b)));
  return BuildFiles(fx);
}

TEST(DecodeTest, LittleEndianSigned) {
  struct Case {
    ShortText text;
    int32_t value;
  };
  const Case int32_cases[] = {
      {Bytes({0x05, 0x01, 0x00, 0x00}), 261},
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), -1},
      {Bytes({0x00, 0xF8, 0xFF, 0xFF}), -2048},
      {Bytes({0x00, 0x00, 0x00, 0x80}), INT32_MIN},
      {Bytes({0xFF, 0xFF, 0xFF, 0x7F}), INT32_MAX},
  };
  for (const Case& c : int32_cases) EXPECT_EQ(DecodeInt32(c.text), c.value);
  const Case int16_cases[] = {
      {Bytes({0xFE, 0xFF}), -2},
      {Bytes({0x41, 0x00}), 65},
      {Bytes({0x00, 0x80}), -32768},
      {Bytes({0xFF, 0x7F}), 32767},
  };
  for (const Case& c : int16_cases) EXPECT_EQ(DecodeInt16(c.text), c.value);
}

TEST(ControlRecordTest, StoreIsTheInverseOfParse) {
  HandleBox db;
  db->Control = ControlRecord{-7, 300, 70000, -2, 513};
  StoreControlRecord(*db);
  const uint8_t expected[16] = {0xF9, 0xFF, 0xFF, 0xFF, 0x2C, 0x01, 0, 0, 0x70, 0x11, 0x01, 0, 0xFE, 0xFF, 0x01, 0x02};
  EXPECT_EQ(std::memcmp(db->Window, expected, 16), 0);
  db->Control = ControlRecord{};
  ParseControlRecord(*db);
  EXPECT_EQ(db->Control.CtlMfn, -7);
  EXPECT_EQ(db->Control.NextMfn, 300);
  EXPECT_EQ(db->Control.NextBlock, 70000);
  EXPECT_EQ(db->Control.NextOffset, -2);
  EXPECT_EQ(db->Control.MasterType, 513);
}

TEST(TakeBytesTest, RunsCrossIntoTheSecondBlockAndStayInsideTheWindow) {
  HandleBox db;
  for (int i = 0; i < kWindowSize; ++i) db->Window[i] = static_cast<uint8_t>(i % 251 + 1);
  EXPECT_EQ(TakeBytes(511, 4, *db), Bytes({db->Window[510], db->Window[511], db->Window[512], db->Window[513]}));
  EXPECT_EQ(TakeBytes(3, 0, *db).length, 0);
  EXPECT_EQ(TakeBytes(3, -5, *db).length, 0);
  // Positions outside 1..1024 read as zeros instead of outside the buffer.
  EXPECT_EQ(TakeBytes(1023, 4, *db), Bytes({db->Window[1022], db->Window[1023], 0, 0}));
  EXPECT_EQ(TakeBytes(-1, 3, *db), Bytes({0, 0, db->Window[0]}));
}

TEST(OpenDatabaseTest, LoadsBlocksOneAndTwoAndTheControlRecord) {
  TempDir dir;
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{10, std::string(700, 'a')}}});
  const IsisFiles files = BuildFiles(fx);
  WriteFiles(files, dir.path(), "cds");
  HandleBox db;
  AccessMark mark(*db);
  OpenDatabase(MakeText(dir.path() + "/"), MakeText("cds"), *db);
  EXPECT_EQ(mark.opens(), 2);
  EXPECT_EQ(mark.reads(), 3);  // master blocks 1 and 2, cross-reference block 1
  EXPECT_TRUE(db->IsOpen);
  EXPECT_TRUE(db->OpenedOnce);
  EXPECT_EQ(db->LoadedMstBlock, 1);
  EXPECT_EQ(db->WindowBlock, 1);
  EXPECT_EQ(db->LoadedXrfBlock, 1);
  EXPECT_EQ(std::memcmp(db->Window, files.mst.data(), kWindowSize), 0);
  EXPECT_EQ(std::memcmp(db->XrfBlock, files.xrf.data(), kBlockSize), 0);
  EXPECT_EQ(NextMfn(*db), 2);
  EXPECT_EQ(db->Control.NextBlock, fx.next_block);
  EXPECT_EQ(db->Control.NextOffset, fx.next_offset);
  EXPECT_EQ(db->Leader.Mfn, 0);
  EXPECT_EQ(CurrentStatus(*db), 0);
  EXPECT_EQ(FieldCount(*db), 0);
  EXPECT_EQ(ToString(db->BaseName), "CDS");
  EXPECT_EQ(db->MstSizeBytes, static_cast<int64_t>(files.mst.size()));
  EXPECT_EQ(MstBlockCount(*db), 2);
  EXPECT_EQ(XrfBlockCount(*db), 1);
  CloseDatabase(*db);
  EXPECT_FALSE(db->IsOpen);
  EXPECT_EQ(db->MstFile.fd, -1);
  EXPECT_EQ(db->XrfFile.fd, -1);
}

TEST(OpenDatabaseTest, NamesFromDirectoryAndBase) {
  TempDir dir;
  IsisFixture fx;
  const std::string accented = "c\xA0" "ds";  // "cáds" in code page 437
  WriteFixture(fx, dir.path(), accented);
  struct Case {
    std::string directory;
    std::string base;
    std::string base_name;
  };
  const Case cases[] = {
      {dir.path() + "/", accented, "C\xA0" "DS"},   // only a to z change
      {dir.path() + "\\", accented, "C\xA0" "DS"},  // a DOS directory ending in "\"
      {"", accented, "C\xA0" "DS"},                 // the current directory
      {dir.path() + "/", "C\xA0" "DS", "C\xA0" "DS"},  // names match without regard to case
  };
  ScopedChdir here(dir.path());
  for (const Case& c : cases) {
    HandleBox db;
    OpenDatabase(MakeText(c.directory), MakeText(c.base), *db);
    EXPECT_EQ(ToString(db->Directory), c.directory);
    EXPECT_EQ(ToString(db->BaseName), c.base_name);
    EXPECT_EQ(std::string(db->MstFile.path).substr(std::string(db->MstFile.path).size() - 8),
              accented + ".MST");
    EXPECT_EQ(NextMfn(*db), 1);
  }
}

TEST(OpenDatabaseTest, ReadOnlyFilesOpen) {
  TempDir dir;
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{10, "x"}}});
  const std::string stem = WriteFixture(fx, dir.path(), "ro");
  chmod((stem + ".MST").c_str(), 0444);
  chmod((stem + ".XRF").c_str(), 0444);
  HandleBox db;
  OpenStem(stem, *db);
  ReadRecord(1, false, *db);
  EXPECT_EQ(ToString(FieldText(1, *db)), "x");
}

TEST(OpenDatabaseTest, EmptyMasterFileGivesTheMadeUpControlRecordOnlyAtTheFirstOpening) {
  TempDir dir;
  IsisFiles files = BuildFiles(IsisFixture{});
  files.mst.clear();
  const std::string stem = WriteFiles(files, dir.path(), "empty");
  HandleBox db;
  OpenStem(stem, *db);
  EXPECT_EQ(NextMfn(*db), 1);
  EXPECT_EQ(db->Control.NextBlock, 1);
  EXPECT_EQ(db->Control.NextOffset, 65);
  EXPECT_EQ(db->Control.CtlMfn, 0);
  EXPECT_EQ(db->Control.MasterType, 0);
  EXPECT_EQ(DecodeInt16(TakeBytes(13, 2, *db)), 65);
  for (int p = 17; p <= kWindowSize; ++p) ASSERT_EQ(db->Window[p - 1], 0) << p;
  // A second opening of the same handle finds 16 zero bytes instead.
  OpenStem(stem, *db);
  EXPECT_EQ(NextMfn(*db), 0);
}

TEST(LoadMstBlocksTest, ReadsOnlyWhatIsNotHeldAndSeeksOnlyWhenNeeded) {
  TempDir dir;
  const std::string stem = WriteFiles(NumberedBlocks(12), dir.path(), "num");
  HandleBox db;
  OpenStem(stem, *db);
  struct Step {
    int32_t block;
    long reads;
    long seeks;
  };
  const Step steps[] = {
      {7, 2, 1},   // from record 2 to record 6: a seek
      {7, 0, 0},   // held already
      {9, 2, 0},   // the file stands at record 8: reads on
      {11, 2, 0},  // and on
      {3, 2, 1},
  };
  for (const Step& step : steps) {
    AccessMark mark(*db);
    LoadMstBlocks(step.block, *db);
    EXPECT_EQ(mark.reads(), step.reads) << step.block;
    EXPECT_EQ(mark.seeks(), step.seeks) << step.block;
    EXPECT_EQ(db->WindowBlock, step.block);
    EXPECT_EQ(db->LoadedMstBlock, step.block);
    EXPECT_EQ(db->Window[0], step.block);
    EXPECT_EQ(db->Window[kWindowSize - 1], step.block + 1);
  }
}

TEST(LoadMstBlocksTest, BytesPastTheEndReadAsZeros) {
  TempDir dir;
  const std::string stem = WriteFiles(NumberedBlocks(5), dir.path(), "num");
  HandleBox db;
  OpenStem(stem, *db);
  LoadMstBlocks(4, *db);
  ASSERT_EQ(db->Window[kWindowSize - 1], 5);
  // Block 5 is the last: the second half holds zeros, not block 5 left from the load before.
  LoadMstBlocks(5, *db);
  EXPECT_EQ(db->Window[0], 5);
  for (int p = kBlockSize + 1; p <= kWindowSize; ++p) ASSERT_EQ(db->Window[p - 1], 0) << p;
  // Wholly past the end: zeros and no error.
  LoadMstBlocks(40, *db);
  for (int p = 1; p <= kWindowSize; ++p) ASSERT_EQ(db->Window[p - 1], 0) << p;
  EXPECT_EQ(NextMfn(*db), 1);  // the control record is read once, not replaced
  // Block numbers below 1 name no block: zeros, without touching the file.
  LoadMstBlocks(3, *db);
  AccessMark mark(*db);
  LoadMstBlocks(-1, *db);
  EXPECT_EQ(mark.all(), 0);
  for (int p = 1; p <= kWindowSize; ++p) ASSERT_EQ(db->Window[p - 1], 0) << p;
}

TEST(LoadMstBlocksTest, OneBlockMasterFileLeavesTheSecondHalfZero) {
  TempDir dir;
  IsisFixture fx;
  fx.control = ControlRecord{0, 1, 1, 64, 0};
  const std::string stem = WriteFixture(fx, dir.path(), "one");
  HandleBox db;
  OpenStem(stem, *db);
  for (int p = kBlockSize + 1; p <= kWindowSize; ++p) ASSERT_EQ(db->Window[p - 1], 0) << p;
}

TEST(LoadMstBlocksTest, BlocksBeyondTwoGibibytes) {
  TempDir dir;
  const std::string stem = WriteFiles(NumberedBlocks(2), dir.path(), "big");
  // A sparse master file of some 2.5 GB with marks in block 4,300,000 and the next one.
  const int32_t far_block = 4300000;
  const int64_t at = static_cast<int64_t>(far_block - 1) * kBlockSize;
  const int fd = open((stem + ".MST").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const char marks[2] = {'F', 'G'};
  ASSERT_EQ(pwrite(fd, &marks[0], 1, static_cast<off_t>(at)), 1);
  ASSERT_EQ(pwrite(fd, &marks[1], 1, static_cast<off_t>(at + kBlockSize + 511)), 1);
  close(fd);
  HandleBox db;
  OpenStem(stem, *db);
  EXPECT_EQ(MstBlockCount(*db), far_block + 1);
  LoadMstBlocks(far_block, *db);
  EXPECT_EQ(db->Window[0], 'F');
  EXPECT_EQ(db->Window[kWindowSize - 1], 'G');
  EXPECT_EQ(db->MstFile.position, at + kWindowSize);
}

TEST(LoadXrfBlockTest, ReadsOnceAndOnWithoutSeeking) {
  TempDir dir;
  IsisFixture fx;
  for (int32_t m = 1; m <= 3 * kXrfEntriesPerBlock; ++m) SetPointer(fx, m, m);
  const std::string stem = WriteFixture(fx, dir.path(), "x");
  HandleBox db;
  OpenStem(stem, *db);
  struct Step {
    int32_t block;
    long reads;
    long seeks;
  };
  const Step steps[] = {{1, 0, 0}, {2, 1, 0}, {2, 0, 0}, {3, 1, 0}, {1, 1, 1}};
  for (const Step& step : steps) {
    AccessMark mark(*db);
    LoadXrfBlock(step.block, *db);
    EXPECT_EQ(mark.reads(), step.reads) << step.block;
    EXPECT_EQ(mark.seeks(), step.seeks) << step.block;
    EXPECT_EQ(db->LoadedXrfBlock, step.block);
    EXPECT_EQ(DecodeInt32(MakeText(db->XrfBlock + 4, 4)), (step.block - 1) * kXrfEntriesPerBlock + 1);
  }
}

// Run-time errors of failing files, each from a real situation in a fresh folder.
class OpenFailureTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string stem = dir.File("cds");
  IsisFiles files = [] {
    IsisFixture fx;
    AddRecord(fx, {.mfn = 1, .fields = {{10, std::string(600, 'z')}}});  // into block 2
    AddRecord(fx, {.mfn = 2, .fields = {{10, std::string(900, 'y')}}});  // into block 4
    return BuildFiles(fx);
  }();

  long cross_reference_opens = 0;  // of the last Open

  Failure Open() {
    HandleBox db;
    const Failure failure = FailureOf([&] { OpenStem(stem, *db); });
    cross_reference_opens = (*db).XrfFile.counters.opens;
    return failure;
  }
};

TEST_F(OpenFailureTest, MissingFilesAndDirectories) {
  WriteFiles(files, dir.path(), "cds");
  std::filesystem::remove(stem + ".MST");
  Failure failure = Open();
  EXPECT_EQ(failure.code, 2);
  EXPECT_EQ(failure.detail, stem + ".MST: no such file");
  EXPECT_EQ(cross_reference_opens, 0);  // the cross-reference file is never tried

  WriteFiles(files, dir.path(), "cds");
  std::filesystem::remove(stem + ".XRF");
  failure = Open();
  EXPECT_EQ(failure.code, 2);
  EXPECT_EQ(failure.detail, stem + ".XRF: no such file");

  stem = dir.File("nowhere/cds");
  failure = Open();
  EXPECT_EQ(failure.code, 3);
  EXPECT_EQ(failure.detail, stem + ".MST: no such directory");
}

TEST_F(OpenFailureTest, DirectoryGivenAsTheFileIsRefused) {
  WriteFiles(files, dir.path(), "cds");
  std::filesystem::remove(stem + ".XRF");
  std::filesystem::create_directory(stem + ".XRF");
  const Failure failure = Open();
  EXPECT_EQ(failure.code, 5);
  EXPECT_EQ(failure.detail.rfind(stem + ".XRF: access refused", 0), 0u) << failure.detail;
}

TEST_F(OpenFailureTest, UnreadableFileIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "file modes do not stop the superuser from reading";
  WriteFiles(files, dir.path(), "cds");
  chmod((stem + ".MST").c_str(), 0);
  EXPECT_EQ(Open().code, 5);
}

TEST_F(OpenFailureTest, NoHandleLeft) {
  WriteFiles(files, dir.path(), "cds");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The lowest free descriptor becomes the limit: the master file's open is refused.
  const int lowest = dup(0);
  ASSERT_GE(lowest, 0);
  close(lowest);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest);
  // While no descriptor is free, the sanitizers' own checks of member access cannot open what
  // they need and report false faults: touch nothing of the fixture until the limit is back.
  const std::string name = stem;
  Failure failure;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  {
    HandleBox db;
    failure = FailureOf([&] { OpenStem(name, *db); });
  }
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(failure.code, 4);
  EXPECT_EQ(failure.detail, stem + ".MST: too many open files");
}

TEST_F(OpenFailureTest, PartialAndMissingBlocks) {
  struct Case {
    const char* what;
    size_t mst_bytes;  // the master file cut to this size, or kept
    size_t xrf_bytes;
    int code;
  };
  const size_t whole = std::string::npos;
  const Case cases[] = {
      {"sound files", whole, whole, 0},
      {"empty cross-reference file", whole, 0, 100},
      {"short cross-reference file", whole, 300, 100},
      {"empty master and cross-reference files", 0, 0, 100},
      {"master block 2 present in part", 700, whole, 100},
      {"master file of whole blocks and a part beyond the window", 3 * kBlockSize + 10, whole, 0},
  };
  for (const Case& c : cases) {
    IsisFiles cut = files;
    if (c.mst_bytes != whole) cut.mst.resize(c.mst_bytes);
    if (c.xrf_bytes != whole) cut.xrf.resize(c.xrf_bytes);
    WriteFiles(cut, dir.path(), "cds");
    const Failure failure = Open();
    EXPECT_EQ(failure.code, c.code) << c.what << ": " << failure.detail;
    if (c.code == 100) {
      EXPECT_NE(failure.detail.find("read past the end of the file"), std::string::npos) << failure.detail;
    }
  }
}

TEST_F(OpenFailureTest, PartialMasterBlockReachedByALaterLoad) {
  IsisFiles cut = files;
  cut.mst.resize(3 * kBlockSize + 10);  // block 4 in part
  WriteFiles(cut, dir.path(), "cds");
  HandleBox db;
  OpenStem(stem, *db);
  ReadRecord(1, false, *db);  // blocks 1 and 2 only
  EXPECT_EQ(FieldText(1, *db).length, 255);
  const Failure failure = FailureOf([&] { ReadRecord(2, false, *db); });
  EXPECT_EQ(failure.code, 100);
  EXPECT_EQ(failure.detail.rfind(std::string(db->MstFile.path) + ": read past the end", 0), 0u) << failure.detail;
}

TEST_F(OpenFailureTest, CrossReferenceBlockMissingForAnMfnInRange) {
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{10, "a"}}});
  fx.control = ControlRecord{0, 300, 1, 100, 0};  // claims MFNs beyond the one XRF block
  WriteFixture(fx, dir.path(), "cds");
  HandleBox db;
  OpenStem(stem, *db);
  ReadRecord(127, false, *db);
  EXPECT_EQ(CurrentStatus(*db), 3);
  EXPECT_EQ(FailureOf([&] { ReadRecord(128, false, *db); }).code, 100);
}

}  // namespace
