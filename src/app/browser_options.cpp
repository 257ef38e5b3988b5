#include "app/browser_options.h"

#include <iterator>

#include "cli/command_line.h"

namespace {

enum BrowserOption : size_t { kHelp, kVersion, kCodePage, kPft, kLang, kFst };

constexpr CommandOption kBrowserOptions[] = {
    {"help", 'h', false},
    {"version", 'V', false},
    {"codepage", 'c', true},
    {"pft", 0, true},
    {"lang", 0, true},
    {"fst", 0, false, true},
};
static_assert(std::size(kBrowserOptions) == kFst + 1, "one row an option, in the enum's order");

}  // namespace

BrowserOptions ParseBrowserOptions(const std::vector<std::string>& args) {
  BrowserOptions options;
  const CommandLine line = ParseCommandLine("zempo", kBrowserOptions, args);
  if (!line.problem.empty()) {
    options.action = BrowserAction::kWrongOption;
    options.problem = line.problem;
    return options;
  }
  // The first of --help and --version wins, as the shell's tools do.
  for (const CommandLine::Given& given : line.options) {
    switch (given.option) {
      case kHelp:
        options.action = BrowserAction::kHelp;
        return options;
      case kVersion:
        options.action = BrowserAction::kVersion;
        return options;
      case kCodePage:
        // The last one given holds.
        options.has_codepage = true;
        options.codepage = given.value;
        break;
      case kPft:
        options.has_pft = true;
        options.pft = given.value;
        break;
      case kLang:
        options.language = given.value;
        break;
      case kFst:
        options.rebuild_index = true;
        options.fst_file = given.value;
        break;
      default:
        break;
    }
  }
  if (line.operands.empty()) {
    options.action = BrowserAction::kUsage;
    return options;
  }
  options.database = line.operands[0];
  if (line.operands.size() > 1) {
    options.has_start = true;
    options.start = line.operands[1];
  }
  return options;
}
