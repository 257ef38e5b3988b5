#include "app/main_block.h"

#include <cstring>

#include "app/browse.h"
#include "app/browser_options.h"
#include "banner/banner.h"
#include "isis/database_name.h"
#include "screen/console.h"
#include "text/number_conversion.h"

namespace {
MainState g_main;
}

MainState& Main() { return g_main; }

void ResetMainState() {
  std::memset(static_cast<void*>(&g_main), 0, sizeof g_main);
  ResetDatabaseHandle(g_main.Db);
}

namespace {

void PrintUsage() {
  PrintBanner(MakeText("ZEMPORAL"));
  ConsoleLineEnd();
  ConsoleWrite("Sintaxe: ZEMpo caminho\\nome-base [MFNinicial]");
  ConsoleLineEnd();
}

}  // namespace

int MainBlock(const std::vector<std::string>& args, std::ostream& err) {
  MainState& m = g_main;
  m.StartRow = ConsoleCursorRow();
  const BrowserOptions options = ParseBrowserOptions(args);
  switch (options.action) {
    case BrowserAction::kUsage:
      PrintUsage();
      return 1;
    case BrowserAction::kWrongOption:
      err << options.problem << "\n"
          << "Try 'zempo --help' for more information.\n";
      return 1;
    case BrowserAction::kHelp:
      PrintUsage();
      return 0;
    case BrowserAction::kVersion:
      ConsoleWrite("zempo (ZEMPORAL) " ZEMPORAL_VERSION);
      ConsoleLineEnd();
      return 0;
    case BrowserAction::kBrowse:
      break;
  }
  SplitDatabaseArgument(MakeText(options.database), &m.DirectoryText, &m.EntryText);
  const int32_t start = ConvertNumber(MakeText(options.start), &m.ConvCode);
  m.CurrentMfn = start > 0 ? start : 1;
  OpenDatabase(m.DirectoryText, m.EntryText, m.Db);
  m.EntryText = MakeText(" ");
  Browse(m.Db, m.CurrentMfn, m.EntryText, m.ConvCode, m.StartRow);
  CloseDatabase(m.Db);
  return 0;
}
