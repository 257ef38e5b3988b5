// Fuzz entry: the whole program on one of four small fixture databases, with the keys from
// the input. The first byte chooses the database (its low two bits) and the starting MFN
// argument (the next three); the rest are keys (see KeysFromBytes), the first kBrowseKeys
// of them and no more than kBrowseSearches searches. The program may end
// normally, run out of keys, be broken off by Ctrl-Break, or, on the database whose NextMfn
// is 2147483647 and whose cross-reference file has one block, end with run-time error 100;
// nothing else. After a normal end the user's screen is back as it was, with the cursor at
// column 1 of its row; after a run-time error the report is the one line it must be.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_block.h"
#include "app/program.h"
#include "fuzz_support.h"
#include "platform/pc_keys.h"
#include "support/isis_writer.h"

namespace fuzz {

constexpr int kBrowseDatabases = 4;
constexpr int kLimitsDatabase = 1;
// The keys an input may hold; those after them are left out. Every key redraws at least the
// record: one input of a thousand keys would cost as much as a hundred of ten, and the
// fixtures' seven records are crossed in a few keys (the 300 of the third by Ctrl-End, the
// MFN dialog or a search).
constexpr size_t kBrowseKeys = 32;
// Of them, at most this many keys that start or repeat a search ("/" and F3, also where they
// are typed into a dialog): each reads every record after the current one, 300 on the
// database of three blocks, and costs as much as the rest of a run. The keys end before the
// next one.
constexpr int kBrowseSearches = 1;

inline std::vector<KeyEvent> BrowseKeys(const uint8_t* data, size_t size) {
  std::vector<KeyEvent> keys = KeysFromBytes(data, size);
  if (keys.size() > kBrowseKeys) keys.resize(kBrowseKeys);
  int searches = 0;
  for (size_t k = 0; k < keys.size(); ++k) {
    const KeyEvent& key = keys[k];
    const bool search = key.code == '/' || (key.code == 0 && !key.ctrl_break && key.scan == scan::kF3);
    if (search && ++searches > kBrowseSearches) {
      keys.resize(k);
      break;
    }
  }
  return keys;
}
inline const char* const kStartArguments[8] = {nullptr, "1", "2", "127", "128", "$7FFFFFFE", "-5", "300"};

// The four databases, written once into the scratch folder; their first arguments.
inline const std::vector<std::string>& BrowseDatabases() {
  static const std::vector<std::string> arguments = [] {
    std::vector<IsisFixture> fixtures(kBrowseDatabases);
    // 0: a little of everything a listing meets.
    IsisFixture& small = fixtures[0];
    AddRecord(small, {.mfn = 1, .fields = {{10, "Machado de Assis"}, {20, "Dom Casmurro"}}});
    AddRecord(small, {.mfn = 2, .fields = {{10, "apagado"}}, .leader_status = 1});
    SetPointer(small, 3, -2048);
    SetPointer(small, 4, 0);
    AddRecord(small, {.mfn = 5, .fields = {{30, std::string(300, 'x')}, {30, "a"}, {30, std::string(140, 'y')}}});
    AddRecord(small, {.mfn = 6, .fields = {{40, "\x1b[2J\x07\x08\r\n\x7f\xff end"}}});
    small.next_block = 3;
    small.next_offset = 500;  // straddles blocks 3 and 4
    AddRecord(small, {.mfn = 7, .fields = {{50, std::string(700, 'z')}}});
    // 1: the highest NextMfn with a cross-reference file of one block.
    IsisFixture& limits = fixtures[kLimitsDatabase];
    AddRecord(limits, {.mfn = 1, .fields = {{10, "um"}}});
    AddRecord(limits, {.mfn = 127, .fields = {{10, "cento e vinte e sete"}}});
    limits.control = ControlRecord{0, 2147483647, limits.next_block, static_cast<int16_t>(limits.next_offset), 0};
    limits.xrf_blocks = 1;
    // 2: no records (an empty master file beside one cross-reference block) is written below.
    // 3: three cross-reference blocks of records.
    IsisFixture& many = fixtures[3];
    for (int m = 1; m <= 300; ++m) AddRecord(many, {.mfn = m, .fields = {{10, "Registro " + std::to_string(m)}}});

    std::vector<std::string> args;
    for (int k = 0; k < kBrowseDatabases; ++k) {
      const std::string dir = FuzzFolder() + "/browse" + std::to_string(k);
      std::filesystem::create_directories(dir);
      if (k == 2) {
        WriteFiles(IsisFiles{"", std::string(kBlockSize, '\0')}, dir, "DB");
      } else {
        WriteFixture(fixtures[static_cast<size_t>(k)], dir, "DB");
      }
      args.push_back(dir + "\\DB");  // the last "\" separates the directory
    }
    return args;
  }();
  return arguments;
}

inline const std::vector<std::string>& UserScreenRows() {
  static const std::vector<std::string> rows = {"user@host:~$ ls", "db", "user@host:~$ zempo db"};
  return rows;
}
constexpr int kUserCursorRow = 4;

inline void SetUserScreen(ScriptedHost& host) { host.SetStartScreen(UserScreenRows(), 0x07, kUserCursorRow, 1); }

// The user's screen as a host set up so shows it at start, made once for the whole run.
inline const ScreenSnapshot& UserScreen() {
  static const ScreenSnapshot screen = [] {
    static Machine at_start;
    ScriptedHost twin;
    SetUserScreen(twin);
    twin.StartMachine(at_start);
    return TakeSnapshot(at_start, false);
  }();
  return screen;
}

inline std::string CheckReport(const std::string& out, int code) {
  char expected_start[32];
  std::snprintf(expected_start, sizeof expected_start, "Runtime error %03d at ", code);
  const std::string start = expected_start;
  if (out.size() != start.size() + 11 || out.compare(0, start.size(), start) != 0 || out[start.size() + 4] != ':' ||
      out.compare(out.size() - 2, 2, ".\n") != 0) {
    return "the run-time error report reads \"" + out + "\"";
  }
  return "";
}

inline std::string FuzzBrowse(const uint8_t* data, size_t size) {
  const std::vector<std::string>& databases = BrowseDatabases();
  const int database = size > 0 ? data[0] % kBrowseDatabases : 0;
  const char* start = size > 0 ? kStartArguments[(data[0] >> 2) & 7] : nullptr;
  std::vector<std::string> args = {databases[static_cast<size_t>(database)]};
  if (start != nullptr) args.push_back(start);
  ScriptedHost host = ScriptedHost::Quick(size > 1 ? BrowseKeys(data + 1, size - 1) : std::vector<KeyEvent>{});
  SetUserScreen(host);
  host.SetFileStamp(FileStamp{2001, 2, 3, 4, 5, 6});
  const int free_fd = LowestFreeFd();
  std::ostringstream out, err;
  int code = 0;
  try {
    code = RunProgram(args, host, out, err);
  } catch (const std::exception& e) {
    return std::string("exception: ") + e.what();
  } catch (...) {
    return "RunProgram let something through";
  }
  // A run-time error leaves the database open, as the program leaves it to its end.
  DosClose(&Main().Db.MstFile);
  DosClose(&Main().Db.XrfFile);
  if (LowestFreeFd() != free_fd) return "a file was left open";
  if (std::string machine = CheckMachine(); !machine.empty()) return machine;
  if (!host.finished() || host.finish_code() != code) return "the host was not told the end";
  switch (code) {
    case 0: {
      const ScreenSnapshot& want = UserScreen();
      const ScreenSnapshot& got = host.final_screen();
      if (std::memcmp(want.chars, got.chars, sizeof want.chars) != 0 ||
          std::memcmp(want.attributes, got.attributes, sizeof want.attributes) != 0) {
        return "after a normal end the user's screen is not back";
      }
      if (got.cursor_row != kUserCursorRow || got.cursor_column != 1) return "after a normal end the cursor is not back";
      return out.str().empty() ? "" : "a normal end wrote \"" + out.str() + "\"";
    }
    case exit_code::kOutOfKeys:
    case 255:
      return "";
    case 100:
      if (database != kLimitsDatabase) return "run-time error 100 on a whole database";
      return CheckReport(out.str(), 100);
    default:
      return "the program ended with code " + std::to_string(code) + ": " + out.str() + err.str();
  }
}

}  // namespace fuzz
