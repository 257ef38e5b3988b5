// The credits screen: a window growing from its centre, texts written at once or letter by
// letter with pauses and speaker tones, and the end of the program with the window left on
// the screen. All writes go straight into the VideoBuffer.
#include "banner/banner.h"

#include "banner/stored_texts.h"
#include "platform/halt.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/screen_writer.h"
#include "screen/windows.h"

namespace {


void Tone(uint16_t hertz, uint16_t milliseconds) {
  ConsoleToneOn(hertz);
  ConsolePause(milliseconds);
  ConsoleToneOff();
}

// One character at a time, each as a one-character text in the column after the last; a
// short tick for every letter when `ticks` is set (blanks are silent), then the pause.
void WriteLetters(uint8_t row, uint8_t column, const ShortText& text, uint8_t colour,
                  uint16_t pause_ms, bool ticks) {
  ShortText letter;
  letter.length = 1;
  for (int i = 1; i <= text.length; ++i) {
    letter.bytes[0] = text[i];
    WriteAt(row, static_cast<uint8_t>(column + i - 1), letter, colour, VideoBuffer);
    if (ticks && text[i] != ' ') Tone(500, 10);
    ConsolePause(pause_ms);
  }
}

}  // namespace

void ShowCredits() {
  CursorHide();
  OpenWindow(3, 2, 19, 61, 1, 2, colour::kFrame, 10, VideoBuffer);

  ShortText text = PlainText(kCreditsText1);
  Append(text, " ");
  WriteAt(5, 5, text, colour::kCreditsText, VideoBuffer);
  WriteLetters(5, 14, PlainText(kCreditsText2), colour::kCreditsText, 100, true);

  WriteAt(7, 5, MakeText(kCreditsText3), colour::kCreditsText, VideoBuffer);
  ConsolePause(200);
  WriteLetters(7, 30, MakeText(kCreditsText4), colour::kCreditsText, 150, false);
  Tone(1000, 50);

  WriteAt(9, 5, MakeText(kCreditsText5), colour::kBackground, VideoBuffer);

  WriteLetters(11, 5, PlainText(kCreditsText6), colour::kSpaceFacts, 180, false);
  ConsolePause(1200);
  Tone(4000, 80);
  WriteAt(11, 17, PlainText(kCreditsText7), colour::kCreditsText, VideoBuffer);
  ConsolePause(1000);
  Tone(4000, 80);
  WriteAt(12, 17, PlainText(kCreditsText8), colour::kCreditsText, VideoBuffer);
  ConsolePause(1000);
  Tone(4000, 80);
  WriteAt(13, 17, PlainText(kCreditsText9), colour::kCreditsText, VideoBuffer);
  ConsolePause(1000);
  Tone(5000, 80);

  text = MakeText(" ");
  Append(text, PlainText(kCreditsText10));
  WriteAt(15, 5, text, colour::kCreditsText, VideoBuffer);
  WriteAt(16, 5, PlainText(kCreditsText11), colour::kCreditsText, VideoBuffer);

  // Below the window, over its shadow.
  text = PlainText(kCreditsText12);
  Append(text, PlainText(kBannerText4));
  WriteAt(20, 30, text, colour::kMenu, VideoBuffer);
  Tone(5000, 80);

  ConsoleGotoXY(1, 24);
  CursorNormal();
  // The window stays on the screen after the end.
  Halt(0, /*keep_screen=*/true);
}
