#include "app/browse.h"

#include "app/format_view.h"
#include "app/help_window.h"
#include "app/index_search.h"
#include "app/record_view.h"
#include "app/search.h"
#include "isis/record_reader.h"
#include "platform/pc_keys.h"
#include "present/facts_windows.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/screen_store.h"
#include "screen/screen_writer.h"
#include "screen/windows.h"

namespace {

uint8_t UpperKey(uint8_t key) { return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 0x20) : key; }

// The menu names neither Enter nor L; both work all the same. "Nº" is N and byte A7h.
const ShortText& MenuLine() {
  static const ShortText line =
      PadRight(MakeText(" X - Sai     A - Anterior      N - N\xA7 MFN   D - Dados Base"), ' ', 80);
  return line;
}

void DrawStatusFields(const DatabaseHandle& db, int32_t current_mfn) {
  WriteAt(25, 1, MenuLine(), colour::kMenu, VideoBuffer);
  WriteAt(1, 70, MakeText(CurrentStatus(db) == 0 ? "Ativo  " : "Inativo"), colour::kStatus, VideoBuffer);
  ShortText position = NumberText(current_mfn, 0);
  AppendChar(position, '/');
  Append(position, NumberText(static_cast<int32_t>(LastMfn(db)), 0));
  Append(position, "    ");
  WriteAt(25, 65, position, colour::kName, VideoBuffer);
}

// The keys that the loop's table leaves without a meaning and that the browser gives one: the
// cursor keys, F1, F3, "/", "?" and a typed q. An extended key counts as its 0 and its scan
// code together; a typed letter stays a letter.

constexpr int32_t kPageRows = 24;  // the rows above the menu line

// The scan code of an extended key that has no meaning of its own here: the loop takes its 0
// as any other key (the record is read and shown again) and then the scan code as a key of
// its own, as it always did (F7 steps back, F10 opens the facts window, Shift-F5 ends).
struct HeldScan {
  bool held;
  uint8_t scan;
};
HeldScan g_held;

void Bell() {
  static const uint8_t kBell = 7;
  ConsoleWriteBytes(&kBell, 1);
}

void DrawRecordScreen(const DatabaseHandle& db, int32_t current_mfn) {
  DrawView();
  DrawStatusFields(db, current_mfn);
  DrawViewMarks();
  GotoCell(25, 79);
}

// The screen of the view in use: the F view, or the listing with the status fields.
void DrawCurrentScreen(const DatabaseHandle& db, int32_t current_mfn) {
  if (FormatViewOn()) {
    DrawFormatView(db, current_mfn);
  } else {
    DrawRecordScreen(db, current_mfn);
  }
}

// A one-line notice in a small window over the record, until the next key.
void DrawNotice(const ShortText& text) {
  const uint8_t width = static_cast<uint8_t>(text.length + 4);
  const uint8_t left = static_cast<uint8_t>((80 - width) / 2 + 1);
  OpenWindow(11, left, 13, static_cast<uint8_t>(left + width - 1), 1, 0, colour::kWindow, 0, VideoBuffer);
  WriteAt(12, static_cast<uint8_t>(left + 2), text, colour::kMenu, VideoBuffer);
  GotoCell(25, 79);
}

void RunSearch(DatabaseHandle& db, int32_t& current_mfn) {
  LastSearch& search = TheLastSearch();
  // The record again without the dialog, under the progress window.
  DrawRecordScreen(db, current_mfn);
  const SearchOutcome outcome = SearchForward(db, current_mfn + 1, search);
  if (outcome == SearchOutcome::kFound) {
    // The search has just read the record it found.
    current_mfn = search.found_mfn;
    ShowAndKeepRecord(db);
    const bool shown = MarkFieldBytes(db, search.field, search.offset, search.length);
    DrawRecordScreen(db, current_mfn);
    if (!shown) {
      ShortText notice = MakeText("Achado depois dos 255 caracteres mostrados do campo ");
      Append(notice, NumberText(db.Fields.Entries[search.field - 1].Tag, 0));
      DrawNotice(notice);
    }
    return;
  }
  // The current record stays; the handle is given it back for the status word and the keys.
  ReadRecord(current_mfn, false, db);
  DrawRecordScreen(db, current_mfn);
  if (outcome == SearchOutcome::kNotFound) {
    Bell();
    DrawNotice(MakeText("Nao encontrado"));
  } else {
    ShortText text = MakeText("Procura interrompida no MFN ");
    Append(text, NumberText(search.reached, 0));
    DrawNotice(text);
  }
}

void AskAndSearch(DatabaseHandle& db, int32_t& current_mfn) {
  LastSearch& search = TheLastSearch();
  ShortText text = search.text;
  if (!AskSearchText(text)) {
    DrawRecordScreen(db, current_mfn);
    return;
  }
  search.kind = SearchKind::kText;
  search.text = text;
  RunSearch(db, current_mfn);
}

// After the dictionary window or an F3 of a search by the index: the record screen again,
// with the notice over it, unless another record is to be shown.
bool AfterIndexStep(const IndexStep& step, const DatabaseHandle& db, int32_t current_mfn) {
  if (step.moved) return true;
  DrawCurrentScreen(db, current_mfn);
  if (step.bell) Bell();
  if (step.notice.length > 0) DrawNotice(step.notice);
  return false;
}

void ShowHelp(const DatabaseHandle& db, const IndexSearch& index, int32_t current_mfn) {
  ShowHelpWindow(db, index, current_mfn);
  GotoCell(25, 79);
  // Any key closes the window; it does nothing else.
  if (ConsoleReadKey() == 0) ConsoleReadKey();
  DrawCurrentScreen(db, current_mfn);
}

// Scrolls the view; true when the key is one of the scrolling keys.
bool ScrollKey(uint8_t scan_code, const DatabaseHandle& db, int32_t current_mfn) {
  const int32_t top = ViewTop();
  switch (scan_code) {
    case scan::kUp: MoveView(top - 1); break;
    case scan::kDown: MoveView(top + 1); break;
    case scan::kPgUp: MoveView(top - kPageRows); break;
    case scan::kPgDn: MoveView(top + kPageRows); break;
    case scan::kHome: MoveView(0); break;
    case scan::kEnd:
      // Back to the screen the listing left, with nothing marked.
      MoveView(ViewBottom());
      ClearMark();
      break;
    default:
      return false;
  }
  DrawRecordScreen(db, current_mfn);
  return true;
}

// Steps to another record; true when the key is one of them. The loop's next pass reads and
// shows it. At either end the bell rings and the record stays.
bool RecordKey(uint8_t scan_code, const DatabaseHandle& db, int32_t& current_mfn, bool* changed) {
  const int32_t last = static_cast<int32_t>(LastMfn(db));
  int32_t wanted;
  switch (scan_code) {
    case scan::kLeft: wanted = current_mfn - 1; break;
    case scan::kRight: wanted = current_mfn + 1; break;
    case scan::kCtrlHome: wanted = 1; break;
    case scan::kCtrlEnd: wanted = last; break;
    default:
      return false;
  }
  if (wanted < 1 || wanted > last) {
    Bell();
    *changed = false;
    return true;
  }
  current_mfn = wanted;
  *changed = true;
  return true;
}

// The next key for the loop's table. Keys with a meaning of their own here are acted on at
// once, and the wait goes on; a key that changes the record gives 0 (a key without meaning),
// so that the loop's next pass reads and shows the new current record.
uint8_t NextLoopKey(DatabaseHandle& db, IndexSearch& index, int32_t& current_mfn) {
  if (g_held.held) {
    g_held.held = false;
    return g_held.scan;
  }
  for (;;) {
    const uint8_t code = ConsoleReadKey();
    if (code != 0 && FormatViewOn()) {
      // The F view's own keys; the others act as in the listing.
      if (code == key::kEsc) {
        LeaveFormatView();
        DrawRecordScreen(db, current_mfn);
        continue;
      }
      if (code == '/') {
        if (FormatViewSearch(db, current_mfn, true)) return 0;
        continue;
      }
    }
    if (code != 0) {
      switch (code) {
        case 'f':
        case 'F':
          ToggleFormatView(db, current_mfn);
          DrawCurrentScreen(db, current_mfn);
          continue;
        case 'p':
        case 'P':
          ChooseFormatFromList(db, current_mfn);
          DrawCurrentScreen(db, current_mfn);
          DrawFormatNotice();
          continue;
        case 'q':
        case 'Q':
          return 'X';
        case '/':
          AskAndSearch(db, current_mfn);
          continue;
        case '?':
          ShowHelp(db, index, current_mfn);
          continue;
        case 'i':
        case 'I':
          if (AfterIndexStep(DictionaryWindow(index, db, current_mfn), db, current_mfn)) return 0;
          continue;
        default:
          return code;
      }
    }
    const uint8_t scan_code = ConsoleReadKey();
    bool changed = false;
    if (FormatViewOn()) {
      if (FormatViewScrollKey(scan_code, db, current_mfn)) continue;
      if (scan_code == scan::kF3) {
        if (FormatViewSearch(db, current_mfn, false)) return 0;
        continue;
      }
    }
    if (ScrollKey(scan_code, db, current_mfn)) continue;
    if (RecordKey(scan_code, db, current_mfn, &changed)) {
      if (changed) return 0;
      continue;
    }
    if (scan_code == scan::kF1) {
      ShowHelp(db, index, current_mfn);
      continue;
    }
    if (scan_code == scan::kF3) {
      if (TheLastSearch().kind == SearchKind::kIndex) {
        if (AfterIndexStep(NextIndexHit(index, current_mfn), db, current_mfn)) return 0;
      } else if (TheLastSearch().kind == SearchKind::kNone) {
        AskAndSearch(db, current_mfn);
      } else {
        RunSearch(db, current_mfn);
      }
      continue;
    }
    g_held = HeldScan{true, scan_code};
    return 0;
  }
}

}  // namespace

void Browse(DatabaseHandle& db, int32_t& current_mfn, ShortText& entry_text, uint16_t& conv_code,
            uint8_t start_row) {
  SaveScreen(1, VideoBuffer);
  FillScreen(colour::kBackground, VideoBuffer);
  g_held = HeldScan{};
  ResetLastSearch();
  // The search by the index lasts as long as this browsing, and its files close with it
  // however it ends.
  IndexSearch index;
  struct ClosesIndex {
    IndexSearch& index;
    ~ClosesIndex() { ResetIndexSearch(index); }
  } closes_index{index};
  uint8_t menu_key = ' ';
  if (NextMfn(db) == 1) {
    ShowFactsWindow(db);
    menu_key = ConsoleReadKey();
  }
  for (;;) {
    if (current_mfn <= 0) break;
    if (current_mfn >= NextMfn(db)) break;
    if (menu_key == 'X') break;
    if (menu_key != 'D' && menu_key != 'L') {
      ReadRecord(current_mfn, false, db);
      ShowAndKeepRecord(db);
      // The listing is kept all the same, for the screen that F or Esc gives back.
      if (FormatViewOn()) {
        FormatCurrentRecord(db, current_mfn);
        DrawFormatView(db, current_mfn);
      }
    }
    if (!FormatViewOn()) DrawStatusFields(db, current_mfn);
    GotoCell(25, 79);
    menu_key = UpperKey(NextLoopKey(db, index, current_mfn));
    switch (menu_key) {
      case key::kEnter:
        ++current_mfn;  // at most NextMfn, which the next pass ends on
        break;
      case 'A':
        --current_mfn;
        break;
      case 'N':
        MfnEntryDialog(db, current_mfn, entry_text, conv_code);
        break;
      case 'D':
        ShowFactsWindow(db);
        break;
      case 'L':
        ShowSpaceWindow(db);
        break;
      default:
        break;
    }
  }
  RestoreScreen(1, VideoBuffer);
  GotoCell(start_row, 1);
}
