// The database argument as both programs take it. DOS separates directories with "\", this
// system with "/", and people type either; tab completion hands them the master file's name.
#include "isis/database_name.h"

namespace {

bool IsSeparator(uint8_t c) { return c == '\\' || c == '/'; }

uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 0x20) : c; }

// Whether the text ends in `suffix` (lower case), without regard to case.
bool EndsWith(const ShortText& text, const char (&suffix)[5]) {
  if (text.length < 4) return false;
  for (int k = 0; k < 4; ++k) {
    if (Lower(text.bytes[text.length - 4 + k]) != static_cast<uint8_t>(suffix[k])) return false;
  }
  return true;
}

// The argument without a final ".mst" or ".xrf" in any case, when something of the base name
// comes before it: "CDS.MST" names the database CDS, while a name that is only ".mst" stays.
ShortText WithoutFileSuffix(const ShortText& argument) {
  if (!EndsWith(argument, ".mst") && !EndsWith(argument, ".xrf")) return argument;
  const int stem = argument.length - 4;
  if (stem == 0 || IsSeparator(argument.bytes[stem - 1])) return argument;
  return MakeText(argument.bytes, static_cast<size_t>(stem));
}

}  // namespace

void SplitDatabaseArgument(const ShortText& argument, ShortText* directory, ShortText* base) {
  const ShortText name = WithoutFileSuffix(argument);
  // Everything up to and including the last separator of either kind is the directory.
  int k = 0;
  for (int i = 0; i < name.length; ++i) {
    if (IsSeparator(name.bytes[i])) k = i + 1;
  }
  *directory = MakeText(name.bytes, static_cast<size_t>(k));
  *base = MakeText(name.bytes + k, static_cast<size_t>(name.length - k));
}
