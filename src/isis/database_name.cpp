#include "isis/database_name.h"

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
