#include "app/main_block.h"

#include <cstdlib>
#include <cstring>
#include <ostream>

#include "app/browse.h"
#include "app/browser_options.h"
#include "app/case_fold.h"
#include "app/code_page_line.h"
#include "app/format_view.h"
#include "app/help_window.h"
#include "app/index_search.h"
#include "charset/cp437.h"
#include "isis/database_guess.h"
#include "charset/screen_code_page.h"
#include "platform/halt.h"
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

// --help: after the banner and the usage line, the options and the keys.
void PrintHelp() {
  PrintUsage();
  static const char* const kOptionLines[] = {
      "",
      "  -c, --codepage=NAME  the code page of the records' texts on the screen: cp437 (the",
      "                       default), any single-byte code page iconv knows (cp850, cp860,",
      "                       latin1, windows-1252, ...), utf-8, or auto (guessed from the",
      "                       first records); ZEMPO_CODEPAGE when not given",
      "      --pft=NAME|@FILE|FORMAT  start in the F view with one of the base's display",
      "                       formats, the format in FILE, or the text as a format; padrao",
      "                       names each field from the base's field table",
      "      --lang=LANG      the language of the base's formats and field table (else the",
      "                       locale's, then pt, en, es)",
      "  -h, --help           this text",
      "  -V, --version        the version",
      "",
      "Teclas:",
  };
  for (const char* line : kOptionLines) {
    ConsoleWrite(line);
    ConsoleLineEnd();
  }
  for (int i = 0; i < HelpKeyLineCount(); ++i) {
    ConsoleWrite("  ");
    ConsoleWrite(HelpKeyLine(i));
    ConsoleLineEnd();
  }
}

// A start past the last record ends browsing at once, as it always did; a plain line on the
// standard error tells why, since the screen shows nothing. A database without records shows
// its facts window instead, and says so itself.
void TellWhyNothingIsShown(int32_t start, int32_t next_mfn, std::ostream& err) {
  if (next_mfn == 1 || start < next_mfn) return;
  if (next_mfn < 1) {
    err << "zempo: the database has no records (its next MFN is " << next_mfn << ")\n";
  } else {
    err << "zempo: MFN " << start << " is past the last record, " << next_mfn - 1 << "\n";
  }
  err.flush();
}

// The search folds letters of the code page in use. With UTF-8 only the ASCII letters: a byte
// from 80h up is part of a character and stays as it is.
void FoldSearchInCodePage() {
  const ScreenCodePage& page = ScreenCodePageInUse();
  if (page.kind == CodePageKind::kCp437) {
    UseSearchFold(kCp437Glyph);
    return;
  }
  SingleByteTable table{};
  if (page.kind == CodePageKind::kSingleByte) std::memcpy(table.high, page.high, sizeof table.high);
  UseSearchFold(table);
}

// The code page of the screen, from --codepage or else ZEMPO_CODEPAGE; false (and why, on
// `err`) for a name that names none, before anything has been drawn.
bool ChooseCodePage(const BrowserOptions& options, std::ostream& err) {
  const char* from_environment = std::getenv("ZEMPO_CODEPAGE");
  const std::string name = options.has_codepage ? options.codepage
                           : from_environment != nullptr ? from_environment
                                                         : std::string();
  if (!options.has_codepage && name.empty()) return true;
  if (const char* why = ChooseScreenCodePage(name); why != nullptr) {
    err << "zempo: code page \"" << PrintableExcerpt(name) << "\"" << (options.has_codepage ? "" : " (ZEMPO_CODEPAGE)")
        << ": " << why << "\n";
    return false;
  }
  return true;
}

}  // namespace

int MainBlock(const std::vector<std::string>& args, std::ostream& err) {
  MainState& m = g_main;
  ResetScreenCodePage();
  ForgetCodePageLineGuess();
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
      PrintHelp();
      return 0;
    case BrowserAction::kVersion:
      ConsoleWrite("zempo (ZEMPORAL) " ZEMPORAL_VERSION);
      ConsoleLineEnd();
      return 0;
    case BrowserAction::kBrowse:
      break;
  }
  if (!ChooseCodePage(options, err)) return 1;
  UseRebuiltIndex(options.rebuild_index, options.fst_file);
  TakeDatabaseArgument(options.database, &m.DirectoryText, &m.EntryText);
  const int32_t start = ConvertNumber(MakeText(options.start), &m.ConvCode);
  m.CurrentMfn = start > 0 ? start : 1;
  OpenDatabase(m.DirectoryText, m.EntryText, m.Db);
  ResetFormatView();
  if (std::string problem; !SetUpFormatView(m.Db, options.language, options.has_pft, options.pft, &problem)) {
    err << "zempo: --pft " << PrintableText(options.pft) << ": " << PrintableText(problem) << "\n";
    CloseDatabase(m.Db);
    return 1;
  }
  TellWhyNothingIsShown(m.CurrentMfn, NextMfn(m.Db), err);
  if (ScreenCodePageInUse().pending_auto) SettleAutoCodePage(GuessDatabaseCodePage(m.DirectoryText, m.EntryText));
  FoldSearchInCodePage();
  m.EntryText = MakeText(" ");
  Browse(m.Db, m.CurrentMfn, m.EntryText, m.ConvCode, m.StartRow);
  CloseDatabase(m.Db);
  return 0;
}
