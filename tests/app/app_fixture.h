// Small databases and script helpers for the whole-program tests.
#pragma once

#include <string>
#include <vector>

#include "platform/scripted_host.h"
#include "support/isis_writer.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"

using Script = std::vector<KeyEvent>;

inline Script Keys(std::initializer_list<Script> parts) {
  Script keys;
  for (const Script& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}
inline Script Typed(std::string_view text) { return TypedKeys(text); }
inline const Script kEnter{CharKey(key::kEnter)};
inline const Script kEsc{CharKey(key::kEsc)};

// A host path as the program's first argument, its last "/" turned into the "\" that
// separates the directory from the base name (a "/" belongs to the base name).
inline std::string DosArg(const std::string& path) {
  std::string arg = path;
  const size_t slash = arg.rfind('/');
  if (slash != std::string::npos) arg[slash] = '\\';
  return arg;
}

// A database of records 1 .. count, record m holding tag 10 "Registro m" and tag 20
// "Titulo m"; NextMfn is count + 1. Written as dir/DB.MST and dir/DB.XRF.
inline std::string NumberedDatabase(const TempDir& dir, int count, const std::string& base = "DB") {
  IsisFixture fx;
  for (int m = 1; m <= count; ++m) {
    AddRecord(fx, RecordSpec{.mfn = m,
                             .fields = {{.tag = 10, .text = "Registro " + std::to_string(m)},
                                        {.tag = 20, .text = "Titulo " + std::to_string(m)}}});
  }
  return DosArg(WriteFixture(fx, dir.path(), base));
}

// The screen that the program finds at start, to see it given back.
inline void UserScreen(ScriptedHost& host, int cursor_row = 4) {
  host.SetStartScreen({"user@host:~$ ls", "notes.txt  db", "user@host:~$ zempo db"}, 0x07, cursor_row, 1);
}
