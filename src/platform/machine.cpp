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

void ResetMachine(Machine& pc) {
  for (int i = 0; i < kScreenImageBytes; i += 2) {
    pc.colour_page.cells[i] = ' ';
    pc.colour_page.cells[i + 1] = 0x07;
    pc.mono_page.cells[i] = ' ';
    pc.mono_page.cells[i + 1] = 0x07;
  }
  for (int i = 0; i < kScreenCells; ++i) {
    pc.colour_page.text[i] = CellText{};
    pc.mono_page.text[i] = CellText{};
  }
  pc.mode_byte = kColourTextMode;
  pc.cursor_row = 1;
  pc.cursor_column = 1;
  pc.cursor_start_line = 6;
  pc.cursor_end_line = 7;
}
