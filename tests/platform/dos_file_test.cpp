// DOS-style files: names matched without regard to case, "\" as the separator, whole-record
// reads with positions, DOS error numbers from the host's failures, and the access counters.
#include "platform/dos_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

TEST(DosFileTest, NamesMatchWithoutRegardToCase) {
  // BIBL.mst beside BIBL.XRF: one base name opens both.
  const std::string stem = TestDataPath("biblio-isis/winisis/bibl");
  struct Case {
    std::string name;
    std::string opened;  // the file's name on disk
  };
  const Case cases[] = {
      {stem + ".MST", "BIBL.mst"},
      {stem + ".XRF", "BIBL.XRF"},
      {stem + ".mst", "BIBL.mst"},
      {TestDataPath("BIBLIO-ISIS/WinIsis/BiBl.xRf"), "BIBL.XRF"},
  };
  for (const Case& c : cases) {
    DosFile file;
    ASSERT_EQ(DosOpen(c.name, &file), 0) << c.name;
    EXPECT_EQ(std::filesystem::path(file.path).filename().string(), c.opened);
    int64_t size = 0;
    EXPECT_EQ(DosFileSize(file, &size), 0);
    EXPECT_EQ(size, static_cast<int64_t>(std::filesystem::file_size(file.path)));
    EXPECT_EQ(DosClose(&file), 0);
    EXPECT_EQ(file.fd, -1);
  }
}

TEST(DosFileTest, BackslashesSeparateComponents) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("Dados"));
  dir.Write("Dados/CDS.MST", std::string(512, 'x'));
  struct Case {
    std::string name;
    bool exists;
    std::string path;
  };
  const Case cases[] = {
      {dir.path() + "\\Dados\\CDS.MST", true, dir.path() + "/Dados/CDS.MST"},
      {dir.path() + "\\dados\\cds.mst", true, dir.path() + "/Dados/CDS.MST"},
      {dir.path() + "/DADOS/cds.MST", true, dir.path() + "/Dados/CDS.MST"},
      {dir.path() + "\\dados\\other.mst", false, dir.path() + "/Dados/other.mst"},
  };
  for (const Case& c : cases) {
    bool exists = !c.exists;
    EXPECT_EQ(ResolveDosName(c.name, &exists), c.path) << c.name;
    EXPECT_EQ(exists, c.exists) << c.name;
  }
}

TEST(DosFileTest, OpenFailuresAreDosErrorNumbers) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("sub"));
  dir.Write("plain", "abc");
  struct Case {
    std::string name;
    int error;
  };
  const Case cases[] = {
      {dir.File("missing.mst"), dos_error::kFileNotFound},
      {dir.File("nowhere/cds.mst"), dos_error::kPathNotFound},
      {dir.File("plain/cds.mst"), dos_error::kPathNotFound},  // a file used as a directory
      {dir.File("sub"), dos_error::kAccessDenied},            // a directory used as a file
  };
  for (const Case& c : cases) {
    DosFile file;
    EXPECT_EQ(DosOpen(c.name, &file), c.error) << c.name;
    EXPECT_EQ(file.fd, -1);
    EXPECT_NE(std::string(DosErrorText(c.error)), "file error");
  }
}

// Each failure the host can give names its own cause; the DOS number stays DOS's.
TEST(DosFileTest, FailuresNameTheirCause) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("sub"));
  dir.Write("plain", "abc");
  std::filesystem::create_symlink(dir.File("self"), dir.File("self"));
  std::filesystem::create_symlink(dir.File("loop2"), dir.File("loop1"));
  std::filesystem::create_symlink(dir.File("loop1"), dir.File("loop2"));
  mkfifo(dir.File("fifo").c_str(), 0600);
  struct Case {
    std::string name;
    int error;
    const char* text;
  };
  const Case cases[] = {
      {dir.File("missing.mst"), dos_error::kFileNotFound, "no such file"},
      {dir.File("nowhere/cds.mst"), dos_error::kPathNotFound, "no such directory"},
      {dir.File("plain/cds.mst"), dos_error::kPathNotFound, "a part of the path is a file, not a directory"},
      {dir.File("self"), dos_error::kPathNotFound, "too many levels of symbolic links"},
      {dir.File("loop1/cds.mst"), dos_error::kPathNotFound, "too many levels of symbolic links"},
      {dir.File(std::string(300, 'n') + ".mst"), dos_error::kPathNotFound, "a name too long for the file system"},
      {dir.File("sub"), dos_error::kAccessDenied, "access refused (a directory, not a file)"},
      {dir.File("fifo"), dos_error::kAccessDenied, "access refused (a device, pipe or socket, not a file)"},
      {"/dev/null", dos_error::kAccessDenied, "access refused (a device, pipe or socket, not a file)"},
  };
  for (const Case& c : cases) {
    DosFile file;
    EXPECT_EQ(DosOpen(c.name, &file), c.error) << c.name;
    EXPECT_EQ(DosFailureText(c.error, file.cause), c.text) << c.name;
  }
  // A read that fails is the DOS run time's 100, and says why; a short file says it is short.
  DosFile mem;
  ASSERT_EQ(DosOpen("/proc/self/mem", &mem), 0);
  uint8_t record[kDosRecordSize];
  EXPECT_EQ(DosReadRecord(&mem, record), dos_error::kDiskRead);
  EXPECT_EQ(DosFailureText(dos_error::kDiskRead, mem.cause), "input/output error");
  DosClose(&mem);
  DosFile short_file;
  ASSERT_EQ(DosOpen(dir.File("plain"), &short_file), 0);
  EXPECT_EQ(DosReadRecord(&short_file, record), dos_error::kDiskRead);
  EXPECT_EQ(DosFailureText(dos_error::kDiskRead, short_file.cause), DosErrorText(dos_error::kDiskRead));
  DosClose(&short_file);
  // Causes that this machine's tests cannot bring about (a superuser reads any file; the
  // system's table of open files is not ours to fill), and one the table has no words of its own for.
  struct Words {
    int error;
    int cause;
    const char* text;
  };
  const Words words[] = {
      {dos_error::kAccessDenied, EACCES, "access refused (permission denied)"},
      {dos_error::kAccessDenied, EPERM, "access refused (operation not permitted)"},
      {dos_error::kTooManyOpenFiles, EMFILE, "too many open files"},
      {dos_error::kTooManyOpenFiles, ENFILE, "too many open files in the system"},
      {dos_error::kAccessDenied, EIO, "input/output error"},
  };
  for (const Words& w : words) EXPECT_EQ(DosFailureText(w.error, w.cause), w.text) << w.cause;
  EXPECT_EQ(DosFailureText(dos_error::kAccessDenied, EOVERFLOW),
            std::string("access refused (not a readable file) (") + std::strerror(EOVERFLOW) + ")");
}

TEST(DosFileTest, RecordsPositionsAndCounters) {
  TempDir dir;
  std::string bytes;
  for (int r = 0; r < 3; ++r) bytes += std::string(512, static_cast<char>('a' + r));
  bytes += "tail";  // a fourth record present only in part
  const std::string path = dir.Write("f.dat", bytes);
  DosFile file;
  ASSERT_EQ(DosOpen(path, &file), 0);
  int64_t size = 0;
  ASSERT_EQ(DosFileSize(file, &size), 0);
  uint8_t record[kDosRecordSize];
  ASSERT_EQ(DosReadRecord(&file, record), 0);
  EXPECT_EQ(record[0], 'a');
  EXPECT_EQ(DosRecordPosition(file), 1);
  ASSERT_EQ(DosSeekRecord(&file, 2), 0);
  ASSERT_EQ(DosReadRecord(&file, record), 0);
  EXPECT_EQ(record[511], 'c');
  EXPECT_FALSE(DosAtEnd(file, size));
  EXPECT_EQ(DosReadRecord(&file, record), dos_error::kDiskRead);  // the part record
  EXPECT_TRUE(DosAtEnd(file, size));
  EXPECT_EQ(DosReadRecord(&file, record), dos_error::kDiskRead);  // nothing at all
  EXPECT_EQ(DosSeekRecord(&file, -1), dos_error::kDiskRead);
  size_t got = 0;
  ASSERT_EQ(DosSeekRecord(&file, 3), 0);
  ASSERT_EQ(DosReadBytes(&file, record, 100, &got), 0);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(file.counters.opens, 1);
  EXPECT_EQ(file.counters.reads, 5);
  EXPECT_EQ(file.counters.seeks, 3);
  EXPECT_EQ(DosClose(&file), 0);
}

}  // namespace
