#include "app/main_block.h"

#include <cstring>

#include "app/browse.h"
#include "app/browser_options.h"
#include "banner/banner.h"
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

void SplitDatabaseArgument(const ShortText& argument, ShortText* directory, ShortText* base) {
  // Everything up to the last "\" is the directory; a "/" belongs to the base name.
  *base = argument;
  *directory = ShortText{};
  for (;;) {
    int k = 0;
    for (int i = 1; i <= base->length; ++i) {
      if ((*base)[i] == '\\') {
        k = i;
        break;
      }
    }
    if (k == 0) return;
    AppendBytes(*directory, base->bytes, static_cast<size_t>(k));
    *base = k >= base->length ? ShortText{} : Substring(*base, static_cast<uint8_t>(k + 1), 255);
  }
}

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
