// The colour table from ATT.CFG: separators, the end at a byte 26, 32-byte tokens, decimal and
// "$" hexadecimal values cut to their low 8 bits, missing entries 0, and error 106 for a token
// that is no number.
#include "screen/colours.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/halt.h"
#include "platform/scripted_host.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;
using Table = std::array<uint8_t, kColourCount>;

constexpr Table kBuiltIn = {23, 98, 59, 47, 121, 6, 23, 6, 7, 15, 113, 71, 0, 139, 157, 110, 111};

Table First(std::initializer_list<uint8_t> values) {
  Table t{};
  size_t i = 0;
  for (uint8_t v : values) t[i++] = v;
  return t;
}

Table Current() {
  Table t{};
  for (int i = 1; i <= kColourCount; ++i) t[i - 1] = ColourTable[i];
  return t;
}

// A value no case produces, so that an entry left unwritten shows.
void Scribble() { std::memset(ColourTable, 0xEE, sizeof ColourTable); }

std::string Joined(const Table& t, const std::string& separator) {
  std::string out;
  for (uint8_t v : t) out += std::to_string(v) + separator;
  return out;
}

struct LoadResult {
  Table table;
  std::optional<RunTimeError> error;
};

LoadResult LoadIn(const TempDir& dir) {
  ScopedChdir here(dir.path());
  Scribble();
  LoadResult result{};
  try {
    LoadColours();
  } catch (const RunTimeError& e) {
    result.error = e;
  }
  result.table = Current();
  return result;
}

TEST(Colours, WithoutAFileTheBuiltInValues) {
  TempDir dir;
  const LoadResult r = LoadIn(dir);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.table, kBuiltIn);
}

TEST(Colours, FileContentsGiveTheirTable) {
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += std::to_string(i) + " ";
  const std::string blank_lines = "23\r\n\r\n98\n\n\t59  47\r\n\r\n121 6 23\x0c 6 7 15 113\r\n\r\n71\r\n0 139 157 110 111\r\n";
  const struct Case {
    const char* name;
    std::string content;
    Table expected;
  } cases[] = {
      {"built-in values one to a line", Joined(kBuiltIn, "\r\n"), kBuiltIn},
      {"built-in values on one line", Joined(kBuiltIn, " "), kBuiltIn},
      {"built-in values with blank lines, tabs and control bytes", blank_lines, kBuiltIn},
      {"hexadecimal $17", "$17", First({23})},
      {"279 keeps its low byte", "279\r\n", First({23})},
      {"three numbers", "1 2 3", First({1, 2, 3})},
      {"byte 26 after the fifth", "1 2 3 4 5\x1a 6 7 8 9 10 11 12 13 14 15 16 17", First({1, 2, 3, 4, 5})},
      {"byte 26 right after a digit", "1 2 3 4 5\x1a" "6 7 8 9 10 11 12 13 14 15 16 17", First({1, 2, 3, 4, 5})},
      {"byte 26 before a bad token", "9\x1a" "xyz", First({9})},
      {"twenty numbers", twenty, First({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17})},
      {"anything after the 17th is not read", Joined(kBuiltIn, " ") + "what ever", kBuiltIn},
      {"a run of 40 digits is split after 32", std::string(38, '0') + "23 5", First({0, 23, 5})},
      {"signs, hexadecimal of either case, 32-bit patterns",
       "-1 +5 300 $ff $FF00 -$1 $FFFFFFFF -2147483648 2147483647 $80000000 0",
       First({255, 5, 44, 255, 0, 255, 255, 0, 255, 0, 0})},
      {"NUL bytes separate", "1\0"s "2\0\0"s "3", First({1, 2, 3})},
      {"a token across the read buffer's edge", std::string(127, ' ') + "1234 " + std::string(300, '\n') + "7",
       First({210, 7})},
      {"a token across a large piece's edge", std::string(65534, ' ') + "1234 " + std::string(70000, '\0') + "7",
       First({210, 7})},
      {"empty file", "", Table{}},
      {"only separators", " \r\n\t ", Table{}},
      {"byte 26 first", "\x1a" "1 2 3", Table{}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TempDir dir;
    dir.Write("ATT.CFG", tc.content);
    const LoadResult r = LoadIn(dir);
    EXPECT_FALSE(r.error) << (r.error ? r.error->detail : "");
    EXPECT_EQ(r.table, tc.expected);
  }
}

TEST(Colours, ATokenThatIsNoNumberIsRunTimeError106) {
  const struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"a digit and a letter as second number", "23 7x 59"},
      {"a lone minus", "-"},
      {"a lone plus", "1 +"},
      {"a lone dollar", "$"},
      {"decimal beyond 32 bits", "4294967296"},
      {"decimal beyond the signed range", "2147483648"},
      {"hexadecimal beyond 32 bits", "$100000000"},
      {"forty non-zero digits", std::string(40, '1')},
      {"a byte above 127", "1 2 \x82"},
      {"a bad token as the 17th", Joined(kBuiltIn, " ").substr(0, Joined(kBuiltIn, " ").size() - 4) + "1l1"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    TempDir dir;
    dir.Write("ATT.CFG", tc.content);
    const LoadResult r = LoadIn(dir);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, 106);
    EXPECT_EQ(r.error->place, error_place::kColourNumber);
    EXPECT_EQ(r.error->detail.rfind("ATT.CFG: ", 0), 0u) << r.error->detail;
  }
}

// The whole program: the report and the exit code, and a screen still as the user left it.
TEST(Colours, ABadFileEndsTheProgramBeforeAnythingIsDrawn) {
  TempDir dir;
  dir.Write("ATT.CFG", "23\r\n7x\r\n59\r\n");
  ScopedChdir here(dir.path());
  ScriptedHost host;
  host.SetStartScreen({"C:\\ISIS>zempo cds"}, 0x1F, 2, 1);
  const ProgramRun run = RunScripted({"cds"}, host);
  EXPECT_EQ(run.exit_code, 106);
  EXPECT_EQ(run.out, "Runtime error 106 at 0004:0018.\n");
  EXPECT_NE(run.err.find("ATT.CFG"), std::string::npos) << run.err;
  const ScreenSnapshot& shot = host.final_screen();
  EXPECT_EQ(shot.Row(1).substr(0, 17), "C:\\ISIS>zempo cds");
  for (int r = 1; r <= kScreenRows; ++r) {
    if (r > 1) {
      EXPECT_EQ(shot.Row(r), std::string(80, ' ')) << r;
    }
    for (int c = 1; c <= kScreenColumns; ++c) ASSERT_EQ(shot.Attribute(r, c), 0x1F) << r << "," << c;
  }
}

// Runs of separators are passed over eight bytes at a time: every byte value, at every place
// of such a run, must still be seen for what it is.
TEST(Colours, EveryByteIsSeenAfterARunOfSeparators) {
  TempDir dir;
  for (size_t run : {0, 1, 7, 8, 9, 15, 16, 17, 23}) {
    for (int b = 0; b < 256; ++b) {
      const bool digit = b >= '0' && b <= '9';
      const bool separator = b <= 32 && b != 26;
      const bool stop = b == 26;
      const bool no_number = !digit && !separator && !stop && b != '+' && b != '-' && b != '$';
      if (!digit && !separator && !stop && !no_number) continue;
      SCOPED_TRACE("byte " + std::to_string(b) + " after " + std::to_string(run) + " separators");
      dir.Write("ATT.CFG", std::string(run, run % 2 == 0 ? '\t' : ' ') + static_cast<char>(b) + " 5");
      const LoadResult r = LoadIn(dir);
      if (no_number) {
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->code, 106);
      } else {
        ASSERT_FALSE(r.error);
        EXPECT_EQ(r.table, digit ? First({static_cast<uint8_t>(b - '0'), 5}) : stop ? Table{} : First({5}));
      }
    }
  }
}

// A sparse file: the bytes of `parts` at their offsets, nothing stored between them.
void WriteSparse(const std::string& path, std::initializer_list<std::pair<off_t, std::string>> parts, off_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  for (const auto& [offset, bytes] : parts) {
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  }
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

// Whether the file system tells where a sparse file's holes are.
bool HolesAreKnown(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  const off_t data = lseek(fd, 0, SEEK_DATA);
  close(fd);
  return data > 0 || (data < 0 && errno == ENXIO);
}

constexpr off_t kGiB = off_t{1} << 30;

TEST(Colours, AHugeSparseFileGivesItsNumbersWithoutBeingReadWhole) {
  TempDir dir;
  const std::string path = dir.File("ATT.CFG");
  ScopedChdir here(dir.path());
  {
    SCOPED_TRACE("numbers on both sides of a 4 GiB hole");
    WriteSparse(path, {{0, "1 2 3 4 5 6 7 8"}, {4 * kGiB, "9 10 11 12 13 14 15 16 17"}}, 4 * kGiB + 100);
    Scribble();
    const DosFileCounters visits = ReadColours(MakeText("ATT.CFG"));
    EXPECT_EQ(Current(), First({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
    if (HolesAreKnown(path)) {
      EXPECT_LE(visits.reads, 4);
    }
  }
  {
    SCOPED_TRACE("the 17 numbers, then 4 GiB of hole and a token that is no number");
    WriteSparse(path, {{0, Joined(kBuiltIn, " ")}, {4 * kGiB, "what ever"}}, 4 * kGiB + 100);
    Scribble();
    const DosFileCounters visits = ReadColours(MakeText("ATT.CFG"));
    EXPECT_EQ(Current(), kBuiltIn);
    EXPECT_EQ(visits.reads, 1);  // the first piece held all 17: nothing after them is read
  }
  {
    SCOPED_TRACE("1 GiB of nothing but a hole");
    WriteSparse(path, {}, kGiB);
    Scribble();
    const DosFileCounters visits = ReadColours(MakeText("ATT.CFG"));
    EXPECT_EQ(Current(), Table{});
    if (HolesAreKnown(path)) {
      EXPECT_LE(visits.reads, 2);
    }
  }
}

// Stored blanks cannot be skipped, but they go in large pieces: 64 KiB or more a read.
TEST(Colours, StoredBlanksAreReadInLargePieces) {
  TempDir dir;
  dir.Write("ATT.CFG", std::string(8 << 20, ' ') + "3");
  ScopedChdir here(dir.path());
  Scribble();
  const DosFileCounters visits = ReadColours(MakeText("ATT.CFG"));
  EXPECT_EQ(Current(), First({3}));
  EXPECT_LE(visits.reads, (8 << 20) / 65536 + 2);
}

TEST(Colours, ReadOnlyFileIsRead) {
  TempDir dir;
  const std::string path = dir.Write("ATT.CFG", "1 2 3");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const LoadResult r = LoadIn(dir);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.table, First({1, 2, 3}));
}

TEST(Colours, NameIsMatchedWithoutCase) {
  TempDir dir;
  dir.Write("att.cfg", "4 5");
  EXPECT_EQ(LoadIn(dir).table, First({4, 5}));
}

TEST(Colours, ADirectoryNamedLikeTheFileGivesTheBuiltInValues) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("ATT.CFG").c_str(), 0755), 0);
  const LoadResult r = LoadIn(dir);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.table, kBuiltIn);
}

TEST(Colours, ReadColoursOfAMissingFileGivesTheBuiltInValues) {
  TempDir dir;
  ScopedChdir here(dir.path());
  Scribble();
  ReadColours(MakeText("NOWHERE.CFG"));
  EXPECT_EQ(Current(), kBuiltIn);
}

TEST(Colours, IndexesOutsideTheTableGiveZero) {
  SetDefaultColours();
  ColourTable[0] = 0x77;
  EXPECT_EQ(ColourAttribute(1), 23);
  EXPECT_EQ(ColourAttribute(17), 111);
  for (uint8_t index : {uint8_t{0}, uint8_t{18}, uint8_t{255}}) EXPECT_EQ(ColourAttribute(index), 0) << int{index};
}

}  // namespace
