// zempo's command line: options (anywhere, as getopt_long reads them), then the database and
// an optional starting MFN; further operands are ignored. An option is added in three places:
// its row in the table (browser_options.cpp), a field here, and its case in the parse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class BrowserAction : uint8_t { kBrowse, kUsage, kHelp, kVersion, kWrongOption };

struct BrowserOptions {
  BrowserAction action = BrowserAction::kBrowse;
  std::string problem;  // for kWrongOption: getopt's line
  std::string database;
  bool has_start = false;
  std::string start;  // the starting MFN as typed, converted by the main block
  bool has_codepage = false;
  std::string codepage;  // --codepage NAME: the code page the screen shows field texts in
  bool has_pft = false;
  std::string pft;       // --pft NAME|@FILE|FORMAT: browsing starts in the F view with it
  std::string language;  // --lang LANG: the language of the base's formats and field table
  bool rebuild_index = false;  // --fst[=FILE]: "I" searches the index rebuilt from a select table
  std::string fst_file;        // FILE, or empty for the base's own
};

// kUsage when no database is named (also after a lone "--").
BrowserOptions ParseBrowserOptions(const std::vector<std::string>& args);
