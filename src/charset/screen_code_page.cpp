#include "charset/screen_code_page.h"


#include <cstring>

#include "charset/char_width.h"
#include "charset/single_byte.h"
#include "charset/cp437.h"

bool g_character_layer_on = false;

namespace {

ScreenCodePage g_page;

void KeepName(std::string_view name) {
  const size_t n = name.size() < sizeof g_page.name - 1 ? name.size() : sizeof g_page.name - 1;
  std::memcpy(g_page.name, name.data(), n);
  g_page.name[n] = '\0';
}

}  // namespace

void ResetScreenCodePage() {
  g_page = ScreenCodePage{};
  g_character_layer_on = false;
}

const char* ChooseScreenCodePage(std::string_view name) {
  ResetScreenCodePage();
  if (SameName(name, "auto")) {
    g_page.pending_auto = true;
    KeepName("auto");
    return nullptr;
  }
  if (IsUtf8Name(name)) {
    g_page.kind = CodePageKind::kUtf8;
    KeepName("utf-8");
    g_character_layer_on = true;
    return nullptr;
  }
  SingleByteTable table;
  const CodePageError error = BuildSingleByteTable(name, &table);
  if (error != CodePageError::kNone) return CodePageErrorText(error);
  KeepName(name);
  // Code page 437 is the screen's own: nothing to do on any path.
  bool same_as_437 = true;
  for (int i = 0; i < 128; ++i) same_as_437 = same_as_437 && table.high[i] == kCp437Glyph[0x80 + i];
  if (same_as_437) return nullptr;
  g_page.kind = CodePageKind::kSingleByte;
  for (int i = 0; i < 128; ++i) {
    // A character no terminal should be sent (Latin-1's C1 controls) keeps the byte's glyph.
    const char32_t code_point = table.high[i];
    g_page.high[i] = code_point != 0 && CharacterWidth(code_point) == 1 ? code_point : 0;
  }
  g_character_layer_on = true;
  return nullptr;
}

void SettleAutoCodePage(std::string_view guessed) {
  if (ChooseScreenCodePage(guessed) != nullptr) ResetScreenCodePage();
  g_page.guessed = true;
}

const ScreenCodePage& ScreenCodePageInUse() { return g_page; }

int TypedByteFromUnicode(char32_t code_point) {
  if (g_page.kind == CodePageKind::kSingleByte && code_point >= 0x80) {
    for (int i = 0; i < 128; ++i) {
      if (g_page.high[i] == code_point) return 0x80 + i;
    }
  }
  return Cp437FromUnicode(code_point);
}
