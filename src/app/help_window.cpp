#include "app/help_window.h"

#include <algorithm>

#include "app/code_page_line.h"
#include "app/format_view.h"
#include "app/search.h"
#include "screen/colours.h"
#include "screen/screen_writer.h"
#include "screen/windows.h"

namespace {

// Code page 437: á A0h, é 82h, í A1h, ó A2h, ç 87h, ê 88h; it has no ã, so "nao" as the
// system's own "Digite Numero MFN" writes it.
const char* const kKeyLines[] = {
    "Enter        registro seguinte (no \xA3ltimo, sai)",
    "A  F7        registro anterior (no primeiro, sai)",
    "\x1A  \x1B         registro seguinte / anterior",
    "Ctrl-Home    primeiro registro   Ctrl-End  \xA3ltimo",
    "N            ir para um MFN",
    "D  L         dados da base, espa\x87o no arquivo mestre",
    "\x18  \x19         uma linha do registro acima / abaixo",
    "PgUp  PgDn   uma tela do registro acima / abaixo",
    "Home  End    in\241cio do registro / fim (a tela normal)",  // \241 is A1h, í
    "/            procurar um texto nos registros seguintes",
    "F3           procurar de novo (o texto, ou no \xA1ndice)",
    "I            procurar no dicion\xA0rio (arquivo invertido)",
    "F  P         registro pelo formato / escolher o formato",
    "\x10 no fim     campo cortado em 255 bytes; F mostra inteiro",
    "F1  ?        esta ajuda           X  Q         sai",
};
constexpr int kKeyLineCount = sizeof kKeyLines / sizeof kKeyLines[0];

constexpr uint8_t kLeft = 10, kRight = 70;
// The window stands from row 2, one row higher when the settings would take it past row 25.
constexpr int kHighestTop = 2;
constexpr uint8_t kTextColumn = kLeft + 3;

}  // namespace

int HelpKeyLineCount() { return kKeyLineCount; }
const char* HelpKeyLine(int i) { return i >= 0 && i < kKeyLineCount ? kKeyLines[i] : ""; }

int HelpSettingLines(ShortText (&lines)[kHelpSettingLines], const DatabaseHandle& db, const IndexSearch& index,
                     int32_t current_mfn) {
  int count = 0;
  lines[count++] = CodePageLine(db);
  // The active search, once there is one.
  const LastSearch& search = TheLastSearch();
  if (search.kind == SearchKind::kText && count < kHelpSettingLines) {
    lines[count] = MakeText("Procura: texto \"");
    Append(lines[count], Substring(search.text, 1, 30));
    Append(lines[count], search.text.length > 30 ? "...\"" : "\"");
    ++count;
  }
  if (count < kHelpSettingLines && IndexInUseHelpLine(index, &lines[count])) ++count;
  if (count < kHelpSettingLines && IndexSearchHelpLine(index, current_mfn, &lines[count])) ++count;
  if (count < kHelpSettingLines && FormatHelpLine(&lines[count])) ++count;
  return count;
}

void ShowHelpWindow(const DatabaseHandle& db, const IndexSearch& index, int32_t current_mfn) {
  ShortText settings[kHelpSettingLines];
  const int setting_count = HelpSettingLines(settings, db, index, current_mfn);
  // Title, a blank, the keys, then a blank and the settings when there are any, a blank and
  // the closing line.
  const int inside = 2 + kKeyLineCount + (setting_count > 0 ? 1 + setting_count : 0) + 2;
  const uint8_t top = static_cast<uint8_t>(std::min(kHighestTop, 24 - inside));
  const uint8_t bottom = static_cast<uint8_t>(top + inside + 1);
  OpenWindow(top, kLeft, bottom, kRight, 1, 2, colour::kWindow, 0, VideoBuffer);
  uint8_t row = top + 1;
  WriteAt(row, kTextColumn, MakeText("Teclas do ZEMPORAL"), colour::kMenu, VideoBuffer);
  row = static_cast<uint8_t>(row + 2);
  for (const char* line : kKeyLines) WriteAt(row++, kTextColumn, MakeText(line), colour::kWindow, VideoBuffer);
  if (setting_count > 0) {
    ++row;
    // A setting names what the user typed, of any length: it is cut where the frame stands.
    for (int i = 0; i < setting_count; ++i) {
      WriteAt(row++, kTextColumn, Substring(settings[i], 1, kRight - kTextColumn), colour::kWindow, VideoBuffer);
    }
  }
  ++row;
  WriteAt(row, kTextColumn, MakeText("Qualquer tecla fecha esta janela"), colour::kMenu, VideoBuffer);
}
