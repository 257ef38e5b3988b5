// The host seam: the one interface with several implementations. A host shows the emulated
// PC's screen and cursor, gives keys as PC key codes, pauses, sounds tones, and tells the
// time of day. The scripted host serves tests, the terminal host serves people.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine.h"

// One key as the PC keyboard gives it: a character code, or code 0 and a scan code for a key
// without a character. `ctrl_break` marks Ctrl-Break (Ctrl-C), which is no key at all.
struct KeyEvent {
  uint8_t code;
  uint8_t scan;
  bool ctrl_break;
};

struct TimeOfDay {
  int hour;        // 0 to 23
  int minute;      // 0 to 59
  int second;      // 0 to 59
  int hundredths;  // 0 to 99
};

// A file's last change, as DOS unpacks its stamp.
struct FileStamp {
  int year, month, day, hour, minute, second;
};

class Host {
 public:
  virtual ~Host() = default;

  // Fills the machine as the program finds it at start: the user's screen and cursor.
  virtual void StartMachine(Machine& pc) = 0;
  // Shows the screen and the cursor; called before every wait and when the program ends.
  virtual void Show(const Machine& pc) = 0;
  // Waits for the next key.
  virtual KeyEvent ReadKey() = 0;
  // True when a key (or Ctrl-Break) is waiting, without waiting for one: a long search asks
  // it now and then to see whether the user wants to stop.
  virtual bool KeyReady() = 0;
  // True once Ctrl-Break has been pressed and not yet seen by a key read.
  virtual bool BreakPending() = 0;
  virtual void Pause(unsigned milliseconds) = 0;
  // False for a host on which nothing between pauses is ever seen (a fuzz run): then an
  // animation may go straight to its last frame.
  virtual bool ShowsMotion() { return true; }
  virtual void ToneOn(unsigned hertz) = 0;
  virtual void ToneOff() = 0;
  virtual void Bell() = 0;
  virtual TimeOfDay Now() = 0;
  // The last change of an open file; false when it cannot be had.
  virtual bool FileChanged(int fd, FileStamp* stamp);
  // Console text as plain bytes (code page 437, CR LF line ends), as DOS would send it to a
  // redirected standard output. A host shows it where no screen has been taken yet.
  virtual void PlainText(const uint8_t* bytes, size_t count) = 0;
  // The program is ending with this exit code; `keep_screen` asks that what the screen shows
  // stays visible afterwards (the credits screen).
  virtual void Finish(const Machine& pc, int exit_code, bool keep_screen) = 0;
};

Host& CurrentHost();
void SetCurrentHost(Host* host);
