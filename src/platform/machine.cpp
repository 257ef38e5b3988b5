#include "platform/machine.h"

namespace {
Machine g_machine;
}

Machine& Pc() { return g_machine; }

uint8_t* DisplayedPage(Machine& pc) { return DisplayedImage(pc)->cells; }

const uint8_t* DisplayedPage(const Machine& pc) {
  return IsMonochromeMode(pc.mode_byte) ? pc.mono_page.cells : pc.colour_page.cells;
}

ScreenImage* DisplayedImage(Machine& pc) { return IsMonochromeMode(pc.mode_byte) ? &pc.mono_page : &pc.colour_page; }

namespace {

// A page as a fresh machine has it, made once: tests and fuzzers start a machine for every
// run, and a copy of the whole page costs far less than writing its cells one by one.
const ScreenImage& BlankImage() {
  static ScreenImage blank{};
  static const bool filled = [] {
    for (int i = 0; i < kScreenImageBytes; i += 2) {
      blank.cells[i] = ' ';
      blank.cells[i + 1] = 0x07;
    }
    return true;
  }();
  (void)filled;
  return blank;
}

}  // namespace

void ResetMachine(Machine& pc) {
  const ScreenImage& blank = BlankImage();
  pc.colour_page = blank;
  pc.mono_page = blank;
  pc.mode_byte = kColourTextMode;
  pc.cursor_row = 1;
  pc.cursor_column = 1;
  pc.cursor_start_line = 6;
  pc.cursor_end_line = 7;
}
