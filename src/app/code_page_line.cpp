#include "app/code_page_line.h"

#include <cstring>

#include "isis/database_guess.h"
#include "charset/screen_code_page.h"

namespace {

// The guess for the default's line: nullptr until it is made.
const char* g_guess = nullptr;

// The longest line the help window holds.
constexpr int kLineWidth = 56;

}  // namespace

void ForgetCodePageLineGuess() { g_guess = nullptr; }

ShortText CodePageLine(const DatabaseHandle& db) {
  const ScreenCodePage& page = ScreenCodePageInUse();
  ShortText line = MakeText("P\xA0gina de c\xA2" "digo: ");  // "Página de código: "
  Append(line, page.name);
  if (page.guessed) {
    Append(line, " (auto)");
  } else if (page.kind == CodePageKind::kCp437 && std::strcmp(page.name, "cp437") == 0) {
    if (g_guess == nullptr) g_guess = GuessDatabaseCodePage(db.Directory, db.BaseName);
    if (std::strcmp(g_guess, "cp437") != 0) {
      Append(line, " (auto: ");
      Append(line, g_guess);
      Append(line, ")");
    }
  }
  return Substring(line, 1, kLineWidth);
}
