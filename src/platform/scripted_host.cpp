#include "platform/scripted_host.h"

#include "platform/cell_text.h"
#include "charset/cp437.h"
#include "platform/halt.h"

std::vector<KeyEvent> TypedKeys(std::string_view text) {
  std::vector<KeyEvent> keys;
  for (char c : text) keys.push_back(CharKey(static_cast<uint8_t>(c)));
  return keys;
}

namespace {

void AppendShown(std::string& out, const CellText& text) {
  for (char32_t point : text.points) {
    if (point == 0) break;
    AppendUtf8(out, point);
  }
}

}  // namespace

std::string ScreenSnapshot::Text(int r, int c, int n) const {
  std::string out;
  for (int k = 0; k < n && c + k <= kScreenColumns; ++k) AppendShown(out, shown[r - 1][c - 1 + k]);
  return out;
}

ScreenSnapshot TakeSnapshot(const Machine& pc, bool with_text) {
  ScreenSnapshot shot;
  const uint8_t* page = DisplayedPage(pc);
  const ScreenImage& image = pc.mode_byte == kMonochromeMode ? pc.mono_page : pc.colour_page;
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      shot.chars[r][c] = page[CellOffset(r + 1, c + 1)];
      shot.attributes[r][c] = page[CellOffset(r + 1, c + 1) + 1];
      const CellLook look = LookOfCell(image, r + 1, c + 1);
      CellText& shown = shot.shown[r][c];
      shown = CellText{};
      if (look.kind == CellLook::kByteGlyph) {
        shown.points[0] = kCp437Glyph[shot.chars[r][c]];
      } else {
        for (int k = 0; k < look.count; ++k) shown.points[k] = look.points[k];
      }
      if (with_text) AppendShown(shot.rows[r], shown);
    }
  }
  shot.cursor_row = pc.cursor_row;
  shot.cursor_column = pc.cursor_column;
  shot.cursor_visible = CursorVisible(pc);
  return shot;
}

ScriptedHost::ScriptedHost(std::vector<KeyEvent> keys, bool quick) : keys_(std::move(keys)) {
  quick_ = quick;
  // Room enough that console output while browsing never allocates.
  if (!quick_) plain_.reserve(1 << 20);
}

ScriptedHost ScriptedHost::Quick(std::vector<KeyEvent> keys) { return ScriptedHost(std::move(keys), true); }

void ScriptedHost::AddKeys(const std::vector<KeyEvent>& keys) {
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

void ScriptedHost::SetStartScreen(const std::vector<std::string>& rows, uint8_t attribute,
                                  int cursor_row, int cursor_column) {
  start_rows_ = rows;
  start_attribute_ = attribute;
  start_cursor_row_ = cursor_row;
  start_cursor_column_ = cursor_column;
}

void ScriptedHost::FillStartMachine(Machine& pc) const {
  ResetMachine(pc);
  pc.mode_byte = start_mode_;
  uint8_t* page = DisplayedPage(pc);
  // No start screen: the blank page of the fresh machine is already the one asked for.
  const bool blank = start_rows_.empty() && start_attribute_ == 0x07;
  for (int r = 0; r < kScreenRows && !blank; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      const std::string* row = r < static_cast<int>(start_rows_.size()) ? &start_rows_[r] : nullptr;
      page[CellOffset(r + 1, c + 1)] = row != nullptr && c < static_cast<int>(row->size()) ? static_cast<uint8_t>((*row)[c]) : ' ';
      page[CellOffset(r + 1, c + 1) + 1] = start_attribute_;
    }
  }
  pc.cursor_row = static_cast<uint8_t>(start_cursor_row_);
  pc.cursor_column = static_cast<uint8_t>(start_cursor_column_);
}

namespace {

// The machine a quick host last started, and what it was started from: a fuzz run starts the
// same machine on every input, and one copy of it costs far less than filling its cells anew.
struct StartedMachine {
  bool made = false;
  std::vector<std::string> rows;
  uint8_t attribute = 0;
  int cursor_row = 0;
  int cursor_column = 0;
  uint8_t mode = 0;
  Machine machine;
};

StartedMachine& LastStartedMachine() {
  static StartedMachine started;
  return started;
}

}  // namespace

void ScriptedHost::StartMachine(Machine& pc) {
  if (!quick_) {
    FillStartMachine(pc);
    return;
  }
  StartedMachine& last = LastStartedMachine();
  if (!last.made || last.rows != start_rows_ || last.attribute != start_attribute_ || last.cursor_row != start_cursor_row_ ||
      last.cursor_column != start_cursor_column_ || last.mode != start_mode_) {
    FillStartMachine(last.machine);
    last.made = true;
    last.rows = start_rows_;
    last.attribute = start_attribute_;
    last.cursor_row = start_cursor_row_;
    last.cursor_column = start_cursor_column_;
    last.mode = start_mode_;
  }
  pc = last.machine;
}

void ScriptedHost::Show(const Machine&) { ++shows_; }

namespace {

// Out of line: a snapshot is some 40 KiB, and a function that holds one in its frame pays
// for that frame's sanitizer bookkeeping on every call, also when it takes none.
[[gnu::noinline]] void KeepSnapshot(std::vector<ScreenSnapshot>& screens, const Machine& pc) {
  screens.push_back(TakeSnapshot(pc));
}

[[gnu::noinline]] void TakeSnapshotInto(ScreenSnapshot& shot, const Machine& pc) { shot = TakeSnapshot(pc); }

}  // namespace

KeyEvent ScriptedHost::ReadKey() {
  if (record_screens_) KeepSnapshot(screens_, Pc());
  if (next_key_ >= keys_.size()) Halt(exit_code::kOutOfKeys);
  return keys_[next_key_++];
}

bool ScriptedHost::BreakPending() {
  return next_key_ < keys_.size() && keys_[next_key_].ctrl_break;
}

bool ScriptedHost::KeyReady() {
  ++key_polls_;
  clock_ms_ += poll_clock_step_ms_;
  if (!keys_ready_) return false;
  if (hold_polls_ > 0) {
    --hold_polls_;
    return false;
  }
  return next_key_ < keys_.size();
}

void ScriptedHost::Pause(unsigned milliseconds) {
  if (!quick_) pauses_.push_back(milliseconds);
  clock_ms_ += milliseconds;
}

void ScriptedHost::ToneOn(unsigned hertz) {
  if (tone_on_) ToneOff();
  tones_.push_back(RecordedTone{hertz, clock_ms_, 0});
  tone_on_ = true;
}

void ScriptedHost::ToneOff() {
  if (!tone_on_) return;
  tones_.back().length_ms = clock_ms_ - tones_.back().start_ms;
  tone_on_ = false;
}

TimeOfDay ScriptedHost::Now() {
  const uint64_t start = ((static_cast<uint64_t>(clock_start_.hour) * 60 + clock_start_.minute) * 60 +
                          clock_start_.second) * 1000 + static_cast<uint64_t>(clock_start_.hundredths) * 10;
  const uint64_t now = (start + clock_ms_) % (24ull * 3600 * 1000);
  return TimeOfDay{static_cast<int>(now / 3600000), static_cast<int>(now / 60000 % 60),
                   static_cast<int>(now / 1000 % 60), static_cast<int>(now / 10 % 100)};
}

bool ScriptedHost::FileChanged(int fd, FileStamp* stamp) {
  if (!use_fixed_stamp_) return Host::FileChanged(fd, stamp);
  if (!fixed_stamp_) return false;
  *stamp = *fixed_stamp_;
  return true;
}

void ScriptedHost::PlainText(const uint8_t* bytes, size_t count) {
  if (!quick_) plain_.append(reinterpret_cast<const char*>(bytes), count);
}

void ScriptedHost::Finish(const Machine& pc, int exit_code, bool keep_screen) {
  if (quick_) {
    // The bytes, the attributes and the cursor: what a fuzz run compares. The cells are
    // taken in order, through a reference, as a run makes this copy on every input.
    ScreenSnapshot& shot = final_;
    const uint8_t* cell = DisplayedPage(pc);
    for (int r = 0; r < kScreenRows; ++r) {
      uint8_t* chars = shot.chars[r];
      uint8_t* attributes = shot.attributes[r];
      for (int c = 0; c < kScreenColumns; ++c, cell += 2) {
        chars[c] = cell[0];
        attributes[c] = cell[1];
      }
    }
    shot.cursor_row = pc.cursor_row;
    shot.cursor_column = pc.cursor_column;
    shot.cursor_visible = CursorVisible(pc);
  } else {
    TakeSnapshotInto(final_, pc);
  }
  finished_ = true;
  finish_code_ = exit_code;
  kept_screen_ = keep_screen;
}
