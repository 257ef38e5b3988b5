// The database argument as both programs take it. DOS separates directories with "\", this
// system with "/", and people type either; tab completion hands them the master file's name.
#include "isis/database_name.h"

#include <string_view>

#include "platform/halt.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

// Whether the text ends in `suffix` (lower case, 4 bytes), without regard to case.
bool EndsWith(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t k = 0; k < suffix.size(); ++k) {
    if (Lower(text[text.size() - suffix.size() + k]) != suffix[k]) return false;
  }
  return true;
}

// The argument without a final ".mst" or ".xrf" in any case, when something of the base name
// comes before it: "CDS.MST" names the database CDS, while a name that is only ".mst" stays.
std::string_view WithoutFileSuffix(std::string_view argument) {
  if (!EndsWith(argument, ".mst") && !EndsWith(argument, ".xrf")) return argument;
  const size_t stem = argument.size() - 4;
  if (stem == 0 || IsSeparator(argument[stem - 1])) return argument;
  return argument.substr(0, stem);
}

std::string_view View(const ShortText& text) {
  return std::string_view(reinterpret_cast<const char*>(text.bytes), static_cast<size_t>(text.length));
}

}  // namespace

void TakeDatabaseArgument(const std::string& argument, ShortText* directory, ShortText* base) {
  const std::string_view name = WithoutFileSuffix(argument);
  if (name.size() > kLongestDatabaseName) {
    RunError(dos_error::kPathNotFound, error_place::kDatabaseName,
             "the database name is " + std::to_string(name.size()) + " bytes long; a name may have at most " +
                 std::to_string(kLongestDatabaseName));
  }
  SplitDatabaseArgument(MakeText(name), directory, base);
}

void SplitDatabaseArgument(const ShortText& argument, ShortText* directory, ShortText* base) {
  const ShortText name = MakeText(WithoutFileSuffix(View(argument)));
  // Everything up to and including the last separator of either kind is the directory.
  int k = 0;
  for (int i = 0; i < name.length; ++i) {
    if (IsSeparator(static_cast<char>(name.bytes[i]))) k = i + 1;
  }
  *directory = MakeText(name.bytes, static_cast<size_t>(k));
  *base = MakeText(name.bytes + k, static_cast<size_t>(name.length - k));
}
