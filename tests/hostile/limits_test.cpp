// The whole program at the limits of the files: a master file past 2 and 4 GiB (sparse), a
// cross-reference file that names blocks far past the master file's end, NextMfn 2147483647
// with one cross-reference block and with one that reaches the last MFN, an MFN past the last
// cross-reference block, field data past the table's 8000 bytes, entry counts of 32767 and
// below zero, a pointer into the middle of another record, NextMfn -2147483648. Each case
// either shows what the bytes say or ends with its run-time error, and ends.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/scripted_host.h"
#include "support/isis_writer.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace {

// A host path as the first argument: its last "/" becomes the "\" before the base name.
std::string DosArgument(const std::string& stem) {
  std::string arg = stem;
  arg[arg.rfind('/')] = '\\';
  return arg;
}

// Writes `pieces` at their byte offsets into the file and makes it `size` bytes long; what
// lies between stays a hole, so that files of gigabytes cost nothing.
void WriteSparse(const std::string& path, int64_t size, const std::vector<std::pair<int64_t, std::string>>& pieces) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  for (const auto& [at, bytes] : pieces) {
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)), static_cast<ssize_t>(bytes.size()));
  }
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  close(fd);
}

int64_t Offset(int64_t block, int64_t offset) { return (block - 1) * kBlockSize + offset; }

// The last block a pointer can name: block × 2048 + offset has to stay below 2^31.
constexpr int32_t kLastNamedBlock = 1048575;

// Record 1 near the start, record 2 at the last block a pointer can name, the file `size`
// bytes long.
std::string HugeMaster(const TempDir& dir, int64_t size) {
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{10, "inicio"}}});
  SetPointer(fx, 2, PackPointer(kLastNamedBlock, 0));
  const IsisFiles files = BuildFiles(fx);
  const std::string stem = dir.File("HUGE");
  WriteSparse(stem + ".MST", size,
              {{0, files.mst}, {Offset(kLastNamedBlock, 0), EncodeRecord({.mfn = 2, .fields = {{10, "longe"}}})}});
  WriteSparse(stem + ".XRF", static_cast<int64_t>(files.xrf.size()), {{0, files.xrf}});
  return DosArgument(stem);
}

std::string Written(const IsisFixture& fx, const TempDir& dir) { return DosArgument(WriteFixture(fx, dir.path(), "DB")); }

// NextMfn 2147483647; MFNs 1 and 127 in block 1. With `reach_end` the cross-reference file
// (sparse) also holds the block of MFN 2147483646.
std::string HighestNextMfn(const TempDir& dir, bool reach_end) {
  IsisFixture fx;
  AddRecord(fx, {.mfn = 1, .fields = {{10, "um"}}});
  AddRecord(fx, {.mfn = 127, .fields = {{10, "cento e vinte e sete"}}});
  fx.control = ControlRecord{0, 2147483647, fx.next_block, static_cast<int16_t>(fx.next_offset), 0};
  fx.xrf_blocks = 1;
  const IsisFiles files = BuildFiles(fx);
  const std::string stem = dir.File("DB");
  WriteSparse(stem + ".MST", static_cast<int64_t>(files.mst.size()), {{0, files.mst}});
  const int64_t last_block = (2147483646LL - 1) / kXrfEntriesPerBlock + 1;
  WriteSparse(stem + ".XRF", reach_end ? last_block * kBlockSize : kBlockSize, {{0, files.xrf}});
  return DosArgument(stem);
}

int32_t Int32At(const std::string& bytes, size_t at) {
  uint32_t bits = 0;
  for (size_t k = 0; k < 4; ++k) bits |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + k])) << (8 * k);
  return static_cast<int32_t>(bits);
}

std::string Padded(const std::string& text, size_t width) { return std::string(width - text.size(), ' ') + text; }

// What one screen must show: the screen at the k-th key read (from 0; -1 the last one), and
// text from a row and column on.
struct Shown {
  int screen;
  int row;
  int column;
  std::string text;
};

struct LimitCase {
  const char* name;
  std::function<std::string(const TempDir&)> database;
  std::vector<std::string> more_args;
  std::vector<KeyEvent> keys;
  int exit_code;
  std::vector<Shown> shown;
  const char* report;  // the standard output after a run-time error
};

std::vector<KeyEvent> Typed(std::string_view text) { return TypedKeys(text); }

const std::string kBlankRow(80, ' ');

std::vector<LimitCase> Cases() {
  return {
      {"a master file past 2 GiB", [](const TempDir& d) { return HugeMaster(d, (2LL << 30) + 512); }, {},
       Typed("\rDLX"), 0,
       {{0, 1, 1, "MFN : 1."}, {0, 2, 1, "  10: inicio."}, {1, 1, 1, "MFN : 2."}, {1, 2, 1, "  10: longe."},
        {2, 15, 32, Padded("2147484160", 20)}, {3, 15, 32, Padded("4194305", 20)}},
       ""},
      {"a master file past 4 GiB", [](const TempDir& d) { return HugeMaster(d, (4LL << 30) + 1024); }, {},
       Typed("\rDLX"), 0,
       {{1, 2, 1, "  10: longe."}, {2, 15, 32, Padded("4294968320", 20)}, {3, 15, 32, Padded("8388610", 20)}},
       ""},
      {"a pointer to a block far past the master file's end",
       [](const TempDir& d) {
         IsisFixture fx;
         SetPointer(fx, 1, PackPointer(1000000, 0));
         AddRecord(fx, {.mfn = 2, .fields = {{10, "dois"}}});
         return Written(fx, d);
       },
       {}, Typed("\rX"), 0, {{0, 1, 1, "MFN : 0."}, {0, 2, 1, kBlankRow}, {0, 1, 70, "Ativo  "}, {1, 1, 1, "MFN : 2."}}, ""},
      {"NextMfn 2147483647, one cross-reference block: MFN 128",
       [](const TempDir& d) { return HighestNextMfn(d, false); }, {"127"}, Typed("\r"), 100,
       {{0, 1, 1, "MFN : 127."}, {0, 25, 65, "127/2147483646  "}}, "Runtime error 100 at 0002:0048.\n"},
      {"NextMfn 2147483647, one cross-reference block: A from MFN 1",
       [](const TempDir& d) { return HighestNextMfn(d, false); }, {}, Typed("A"), 0,
       {{0, 1, 1, "MFN : 1."}, {0, 25, 65, "1/2147483646    "}}, ""},
      {"NextMfn 2147483647, one cross-reference block: a start past it",
       [](const TempDir& d) { return HighestNextMfn(d, false); }, {"$7FFFFFFE"}, {}, 100, {},
       "Runtime error 100 at 0002:0048.\n"},
      {"NextMfn 2147483647: Enter, A and the dialog at the last MFN",
       [](const TempDir& d) { return HighestNextMfn(d, true); }, {"2147483646"},
       [] {
         std::vector<KeyEvent> keys = Typed("A\rN2147483647\r");
         keys.push_back(CharKey(key::kEnter));
         return keys;
       }(),
       0,
       {{0, 1, 70, "Inativo"}, {0, 25, 65, "2147483646/21474"}, {1, 25, 65, "2147483645/21474"},
        {2, 25, 65, "2147483646/21474"}, {-1, 25, 65, "2147483646/21474"}, {-1, 21, 1, kBlankRow}},
       ""},
      {"NextMfn 2147483647: a start at NextMfn itself", [](const TempDir& d) { return HighestNextMfn(d, true); },
       {"$7FFFFFFF"}, {}, 0, {}, ""},
      {"an MFN past the last cross-reference block",
       [](const TempDir& d) {
         IsisFixture fx;
         for (int m = 1; m <= 3; ++m) AddRecord(fx, {.mfn = m, .fields = {{10, "r"}}});
         fx.control = ControlRecord{0, 200, fx.next_block, static_cast<int16_t>(fx.next_offset), 0};
         return Written(fx, d);
       },
       {"130"}, {}, 100, {}, "Runtime error 100 at 0002:0048.\n"},
      {"field data past 8000 bytes",
       [](const TempDir& d) {
         IsisFixture fx;
         AddRecord(fx, {.mfn = 1, .fields = {{10, std::string(7995, 'a')}, {20, "bcdefghij"}, {30, "zz"}}});
         return Written(fx, d);
       },
       {}, Typed("X"), 0,
       // Each of the three lost bytes to the 8000-byte cut: their groups end with the mark of a cut.
       {{0, 5, 1, "      " + std::string(45, 'a') + "\u25BA"}, {0, 6, 1, "  20: bcdef\u25BA"}, {0, 7, 1, "  30: \u25BA"}}, ""},
      {"an entry count of 32767",
       [](const TempDir& d) {
         IsisFixture fx;
         AddRecord(fx, {.mfn = 1, .fields = {{10, "um"}}, .entry_count = 32767});
         AddRecord(fx, {.mfn = 2, .fields = {{10, "dois"}}});
         return Written(fx, d);
       },
       {}, Typed("\rX"), 0, {{0, 1, 1, "MFN : 1."}, {1, 1, 1, "MFN : 2."}, {1, 2, 1, "  10: dois."}}, ""},
      {"a negative entry count",
       [](const TempDir& d) {
         IsisFixture fx;
         AddRecord(fx, {.mfn = 1, .fields = {{10, "um"}}, .entry_count = -5});
         AddRecord(fx, {.mfn = 2, .fields = {{10, "dois"}}});
         return Written(fx, d);
       },
       {}, Typed("\rX"), 0,
       {{0, 1, 1, "MFN : 1."}, {0, 2, 1, kBlankRow}, {0, 1, 70, "Ativo  "}, {1, 2, 1, "  10: dois."}}, ""},
      {"a text that was never a database, as both files",
       [](const TempDir& d) {
         std::string text;
         while (text.size() < 4096) text += "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
         d.Write("DB.MST", text);
         d.Write("DB.XRF", text);
         return d.path() + "\\DB";
       },
       {}, Typed("\r\rDLX"), 0, {{0, 1, 1, "MFN : "}, {0, 1, 70, "Ativo  "}}, ""},
      {"NextMfn -2147483648",
       [](const TempDir& d) {
         IsisFixture fx;
         AddRecord(fx, {.mfn = 1, .fields = {{10, "um"}}});
         fx.control = ControlRecord{0, INT32_MIN, 1, 64, 0};
         return Written(fx, d);
       },
       {}, {}, 0, {}, ""},
  };
}

ScreenSnapshot ScreenAt(const ScriptedHost& host, int k) {
  const std::vector<ScreenSnapshot>& screens = host.screens_at_keys();
  return screens.at(k < 0 ? screens.size() - 1 : static_cast<size_t>(k));
}

TEST(Limits, EachShowsWhatTheBytesSayOrEndsWithItsError) {
  for (const LimitCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args = {c.database(dir)};
    args.insert(args.end(), c.more_args.begin(), c.more_args.end());
    ScriptedHost host(c.keys);
    host.RecordScreens(true);
    const ProgramRun run = RunScripted(args, host);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    EXPECT_EQ(host.keys_left(), 0u);
    EXPECT_EQ(run.out, c.report);
    for (const Shown& s : c.shown) {
      ASSERT_LT(s.screen, static_cast<int>(host.screens_at_keys().size()));
      // One cell a character of the expected text.
      const int cells = static_cast<int>(std::count_if(s.text.begin(), s.text.end(), [](char byte) { return (byte & 0xC0) != 0x80; }));
      EXPECT_EQ(ScreenAt(host, s.screen).Text(s.row, s.column, cells), s.text)
          << "screen " << s.screen << ", row " << s.row;
    }
  }
}

// The record's leader comes from wherever its pointer lands: here 30 bytes into record 1,
// among its field's letters. The reading shows the MFN those bytes make and goes on.
TEST(Limits, APointerIntoAnotherRecordReadsTheBytesThere) {
  TempDir dir;
  IsisFixture fx;
  const int32_t first = AddRecord(fx, {.mfn = 1, .fields = {{10, "Machado de Assis, Dom Casmurro, Rio de Janeiro, 1899"}}});
  SetPointer(fx, 2, first + 30);
  AddRecord(fx, {.mfn = 3, .fields = {{10, "tres"}}});
  const IsisFiles files = BuildFiles(fx);
  const std::string stem = WriteFiles(files, dir.path(), "DB");
  ScriptedHost host(Typed("\r\rX"));
  host.RecordScreens(true);
  const ProgramRun run = RunScripted({DosArgument(stem), "2"}, host);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const std::string mfn_line = "MFN : " + std::to_string(Int32At(files.mst, 64 + 30)) + ".";
  EXPECT_EQ(ScreenAt(host, 0).Text(1, 1, static_cast<int>(mfn_line.size())), mfn_line);
  EXPECT_EQ(ScreenAt(host, 1).Text(1, 1, 8), "MFN : 3.");
  EXPECT_EQ(ScreenAt(host, 1).Text(2, 1, 11), "  10: tres.");
}

}  // namespace
