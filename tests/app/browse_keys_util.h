// Helpers of the tests of the browser's added keys: the lines a record lists, the raw bytes of
// a screen row, and the keys themselves.
#pragma once

#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "isis/isis_test_util.h"
#include "isis/record_reader.h"
#include "present/record_display.h"
#include "present/record_lines.h"

inline const Script kHome{ScanKey(scan::kHome)};
inline const Script kEndKey{ScanKey(scan::kEnd)};
inline const Script kUp{ScanKey(scan::kUp)};
inline const Script kDown{ScanKey(scan::kDown)};
inline const Script kPgUp{ScanKey(scan::kPgUp)};
inline const Script kPgDn{ScanKey(scan::kPgDn)};
inline const Script kLeft{ScanKey(scan::kLeft)};
inline const Script kRight{ScanKey(scan::kRight)};
inline const Script kCtrlHome{ScanKey(119)};
inline const Script kCtrlEnd{ScanKey(117)};
inline const Script kF1{ScanKey(scan::kF1)};
inline const Script kF3{ScanKey(61)};

struct LineSink {
  std::vector<std::string> lines;
  std::string current;
  void Write(const ShortText& text) { current.append(text.View()); }
  void Write(std::string_view text) { current.append(text); }
  void LineEnd() {
    lines.push_back(current);
    current.clear();
  }
};

// The lines that the listing of `mfn` writes, as code page 437 bytes; `stem` is a host path.
inline std::vector<std::string> ListedLines(const std::string& stem, int32_t mfn) {
  HandleBox db;
  ResetDatabaseHandle(*db);
  OpenStem(stem, *db);
  ReadRecord(mfn, false, *db);
  LineSink sink;
  ListRecordLines(*db, sink);
  return sink.lines;
}

// The 80 character bytes of screen row r.
inline std::string RowBytes(const ScreenSnapshot& s, int r) {
  return std::string(reinterpret_cast<const char*>(s.chars[r - 1]), kScreenColumns);
}

inline std::string PadBytes(std::string text) {
  text.resize(kScreenColumns, ' ');
  return text;
}

// Everything on the screen, characters and attributes, and the cursor: two screens are the
// same screen when this is equal.
inline std::string WholeScreen(const ScreenSnapshot& s) {
  std::string all(reinterpret_cast<const char*>(s.chars), sizeof s.chars);
  all.append(reinterpret_cast<const char*>(s.attributes), sizeof s.attributes);
  all += std::to_string(s.cursor_row) + "," + std::to_string(s.cursor_column);
  return all;
}
