#include "charset/char_width.h"

#include <locale.h>
#include <wchar.h>
#include <wctype.h>

namespace {

// Made once and kept for the life of the process; nullptr when the C library has no UTF-8
// locale, and then only the plainest rules below answer.
locale_t Utf8Locale() {
  static const locale_t kLocale = [] {
    locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (made == static_cast<locale_t>(nullptr)) made = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    return made;
  }();
  return kLocale;
}

}  // namespace

int CharacterWidth(char32_t code_point) {
  if (code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0)) return -1;
  if (code_point < 0x7F) return 1;
  if (SteersTerminal(code_point)) return -1;
  const locale_t utf8 = Utf8Locale();
  if (utf8 == static_cast<locale_t>(nullptr)) return code_point > 0x10FFFF ? -1 : 1;
  const locale_t previous = uselocale(utf8);
  const int width = wcwidth(static_cast<wchar_t>(code_point));
  uselocale(previous);
  return width;
}

bool IsLetter(char32_t code_point) {
  const locale_t utf8 = Utf8Locale();
  if (utf8 == static_cast<locale_t>(nullptr)) return code_point < 0x80 && ((code_point | 0x20) - 'a') < 26;
  return iswalpha_l(static_cast<wint_t>(code_point), utf8) != 0;
}

char32_t SmallLetter(char32_t code_point) {
  const locale_t utf8 = Utf8Locale();
  if (utf8 == static_cast<locale_t>(nullptr)) {
    return code_point >= 'A' && code_point <= 'Z' ? code_point + 32 : code_point;
  }
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(code_point), utf8));
}
