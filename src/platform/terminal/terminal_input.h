// Keys from the terminal: bytes read from it into a small queue and decoded with the key
// table (key_decoder.h), which is completed at take-over with the sequences that this
// terminal's terminfo entry names and the table lacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host.h"
#include "platform/terminal/key_decoder.h"

struct TerminalInput {
  int fd;
  uint8_t bytes[256];
  size_t count;
  bool break_pending;  // Ctrl-C seen ahead of the key reads
  long last_look_ms;   // when the terminal was last asked for bytes (monotonic clock)
  KeySequence table[sizeof kKeySequences / sizeof kKeySequences[0] + 32];
  size_t table_count;
};

// While curses is up on `fd` (terminfo is read for the extra sequences).
void SetUpTerminalInput(TerminalInput& input, int fd);

enum class KeyWait {
  kKey,      // `key` holds the next key
  kResized,  // the window changed its size first: the caller redraws and asks again
  kCtrlZ,    // the caller stops the program's job and asks again
  kStopAsked,  // SIGTSTP: the caller stops the program and asks again
};

// Waits for the next key. Bytes already read stay queued whatever the answer.
KeyWait WaitForKey(TerminalInput& input, KeyEvent* key);

// Reads what the terminal has sent without waiting; true when a Ctrl-C is among it. As with
// the PC's Ctrl-Break, the keys typed ahead of it are dropped. The console asks on every write,
// so the terminal itself is looked at only once every kBreakLookMs: a person cannot tell, and a
// screenful of writes costs one system call instead of hundreds.
constexpr long kBreakLookMs = 5;
bool PollForBreak(TerminalInput& input);
