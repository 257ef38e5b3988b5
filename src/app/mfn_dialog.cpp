#include "app/browse.h"

#include "editor/input_field.h"
#include "screen/colours.h"
#include "screen/screen_writer.h"
#include "screen/windows.h"
#include "text/number_conversion.h"

void MfnEntryDialog(DatabaseHandle& db, int32_t& current_mfn, ShortText& entry_text, uint16_t& conv_code) {
  OpenWindow(18, 20, 23, 50, 1, 0, colour::kWindow, 0, VideoBuffer);
  WriteAt(19, 25, MakeText("  Digite Numero MFN  "), colour::kMenu, VideoBuffer);
  // The dialog goes by the text alone, whichever key ended the field.
  EditField(21, 30, 12, 12, colour::kMenu, '_', 1, entry_text);
  GotoCell(25, 80);
  const int32_t typed = ConvertNumber(entry_text, &conv_code);
  if (conv_code == 0) current_mfn = typed;
  // Clamped from above only: 0 or a negative MFN ends the browse loop.
  if (current_mfn >= NextMfn(db)) current_mfn = static_cast<int32_t>(LastMfn(db));
}
