// The host for tests. Keys come from a script; pauses advance a virtual clock, so nothing
// waits; tones and bells are recorded; snapshots give the screen's 25 rows as text (code page
// 437 decoded to UTF-8) and as attribute bytes. A script that runs out of keys ends the program
// with its own exit code, so no test can hang on a key that never comes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/failures.h"
#include "platform/host.h"
#include "platform/pc_keys.h"

// Script builders.
inline KeyEvent CharKey(uint8_t code) { return KeyEvent{code, 0, false}; }
inline KeyEvent ScanKey(uint8_t scan) { return KeyEvent{0, scan, false}; }
inline KeyEvent BreakKey() { return KeyEvent{0, 0, true}; }
// Every byte of `text` as a character key ("\r" is Enter, "\x1b" Esc).
std::vector<KeyEvent> TypedKeys(std::string_view text);

struct ScreenSnapshot {
  std::string rows[kScreenRows];                    // UTF-8 of what the 80 cells of a row show
  uint8_t chars[kScreenRows][kScreenColumns];       // the raw code page 437 bytes
  uint8_t attributes[kScreenRows][kScreenColumns];  // PC attribute bytes
  // The character layer: what each cell shows, as code points (base and combining marks); for
  // a wide character, its first cell holds it and the second holds nothing. Filled for every
  // cell, also where the layer is off: then each is the byte's CP437 glyph.
  CellText shown[kScreenRows][kScreenColumns];
  int cursor_row;
  int cursor_column;
  bool cursor_visible;

  // Row r (1-based) as text, or the part from column c (1-based) of length n.
  const std::string& Row(int r) const { return rows[r - 1]; }
  std::string Text(int r, int c, int n) const;
  uint8_t Attribute(int r, int c) const { return attributes[r - 1][c - 1]; }
  uint8_t Char(int r, int c) const { return chars[r - 1][c - 1]; }
};

// `with_text` false leaves the rows empty: only the bytes, the attributes and the cursor.
ScreenSnapshot TakeSnapshot(const Machine& pc, bool with_text = true);

struct RecordedTone {
  unsigned hertz;
  uint64_t start_ms;   // on the virtual clock
  uint64_t length_ms;  // how long it sounded before ToneOff
};

class ScriptedHost : public Host {
 public:
  explicit ScriptedHost(std::vector<KeyEvent> keys = {}) : ScriptedHost(std::move(keys), false) {}
  // A host for fuzz runs, where each run must cost no more than its checks need: the plain
  // text and the pauses are not kept, animations go straight to their last frame, the start
  // machine is copied from the last one made from the same start screen, and the final
  // screen holds only the bytes, the attributes and the cursor (no rows of text, no
  // character layer).
  static ScriptedHost Quick(std::vector<KeyEvent> keys);

  void AddKeys(const std::vector<KeyEvent>& keys);
  void AddKey(KeyEvent key) { keys_.push_back(key); }

  // The screen the program finds at start: up to 25 rows of UTF-8-free ASCII text in one
  // attribute, and the cursor's place.
  void SetStartScreen(const std::vector<std::string>& rows, uint8_t attribute, int cursor_row,
                      int cursor_column);
  void SetStartMode(uint8_t mode_byte) { start_mode_ = mode_byte; }
  void SetClock(TimeOfDay start) { clock_start_ = start; }
  // A fixed file stamp for every file, or std::nullopt for "cannot be had".
  void SetFileStamp(std::optional<FileStamp> stamp) {
    fixed_stamp_ = stamp;
    use_fixed_stamp_ = true;
  }
  // KeyReady answers false (the script's keys come after whatever runs) unless this is set:
  // then it answers false to its first `polls` questions and afterwards tells whether keys are
  // left, so that a key is "pressed" while a long search runs. Each question also advances the
  // virtual clock by `clock_step_ms`, as if reading took that long.
  void SetKeyReadyAfter(int polls, unsigned clock_step_ms = 0) {
    keys_ready_ = true;
    hold_polls_ = polls;
    poll_clock_step_ms_ = clock_step_ms;
  }
  // Snapshots at every key read (off by default: they allocate).
  void RecordScreens(bool on) { record_screens_ = on; }

  // Host interface.
  void StartMachine(Machine& pc) override;
  void Show(const Machine& pc) override;
  KeyEvent ReadKey() override;
  bool BreakPending() override;
  bool KeyReady() override;
  bool ShowsMotion() override { return !quick_; }
  void Pause(unsigned milliseconds) override;
  void ToneOn(unsigned hertz) override;
  void ToneOff() override;
  void Bell() override { ++bells_; }
  TimeOfDay Now() override;
  bool FileChanged(int fd, FileStamp* stamp) override;
  void PlainText(const uint8_t* bytes, size_t count) override;
  void Finish(const Machine& pc, int exit_code, bool keep_screen) override;

  // What happened.
  uint64_t clock_ms() const { return clock_ms_; }
  const std::vector<unsigned>& pauses() const { return pauses_; }
  const std::vector<RecordedTone>& tones() const { return tones_; }
  int bells() const { return bells_; }
  int shows() const { return shows_; }
  int key_polls() const { return key_polls_; }
  size_t keys_left() const { return keys_.size() - next_key_; }
  size_t keys_read() const { return next_key_; }
  const std::string& plain_text() const { return plain_; }
  const std::vector<ScreenSnapshot>& screens_at_keys() const { return screens_; }
  const ScreenSnapshot& final_screen() const { return final_; }
  bool finished() const { return finished_; }
  int finish_code() const { return finish_code_; }
  bool kept_screen() const { return kept_screen_; }

 private:
  std::vector<KeyEvent> keys_;
  size_t next_key_ = 0;
  std::vector<std::string> start_rows_;
  uint8_t start_attribute_ = 0x07;
  int start_cursor_row_ = 1;
  int start_cursor_column_ = 1;
  uint8_t start_mode_ = 3;
  TimeOfDay clock_start_{10, 0, 0, 0};
  uint64_t clock_ms_ = 0;
  std::vector<unsigned> pauses_;
  std::vector<RecordedTone> tones_;
  bool tone_on_ = false;
  int bells_ = 0;
  bool keys_ready_ = false;
  int hold_polls_ = 0;
  unsigned poll_clock_step_ms_ = 0;
  int key_polls_ = 0;
  int shows_ = 0;
  bool use_fixed_stamp_ = false;
  std::optional<FileStamp> fixed_stamp_;
  ScriptedHost(std::vector<KeyEvent> keys, bool quick);
  void FillStartMachine(Machine& pc) const;

  bool record_screens_ = false;
  bool quick_ = false;
  std::vector<ScreenSnapshot> screens_;
  std::string plain_;
  ScreenSnapshot final_{};
  bool finished_ = false;
  int finish_code_ = -1;
  bool kept_screen_ = false;
};
