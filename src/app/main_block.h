// The main block and the state it owns for the whole run: the entry text, the current MFN,
// the conversion status, the start row and the one database handle.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "isis/database.h"
#include "text/short_text.h"

struct MainState {
  ShortText EntryText;
  ShortText DirectoryText;
  int32_t CurrentMfn;
  uint16_t ConvCode;
  uint8_t StartRow;
  DatabaseHandle Db;
};

MainState& Main();
void ResetMainState();

// Returns the exit code (0 after browsing, 1 after the usage text or a wrong option, whose
// line goes to `err`). Notices for the user that the screen cannot give go to `err` too.
int MainBlock(const std::vector<std::string>& args, std::ostream& err);
