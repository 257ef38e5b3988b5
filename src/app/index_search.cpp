#include "app/index_search.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/search.h"
#include "editor/field_edit.h"
#include "inverted/dictionary.h"
#include "inverted/postings.h"
#include "inverted/query.h"
#include "platform/pc_keys.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/screen_writer.h"
#include "screen/windows.h"

namespace {

// The window: rows 2 to 23, columns 3 to 78; the field on row 5, the terms on rows 7 to 20,
// a line for a message on row 21 and the keys on row 22.
constexpr uint8_t kTop = 2, kLeft = 3, kBottom = 23, kRight = 78;
constexpr uint8_t kFieldRow = 5, kFieldColumn = 6;
constexpr int16_t kFieldWidth = 60;  // the longest key a select table makes
constexpr uint8_t kFirstTermRow = 7;
constexpr int kPageTerms = 14;
constexpr uint8_t kTermColumn = 6, kCountColumn = 68;
constexpr uint8_t kMessageRow = 21, kKeysRow = 22;

// The index of the database being browsed, opened at the first "I".
enum class IndexState : uint8_t { kUnknown, kOpen, kAbsent, kDamaged };
IndexState g_state = IndexState::kUnknown;
InvertedFile g_inv;

// The last search by the index: what was asked and the records it found (the one allocation
// of a search, beside the postings read for it).
ShortText g_asked;
std::vector<int32_t> g_hits;
// A typed expression's result, taken as the search's only once the query has run: a refused
// expression leaves the earlier search whole.
std::vector<int32_t> g_query_hits;
std::vector<Posting> g_postings;

// One page of the dictionary as shown.
struct Page {
  DictionaryTerm terms[kPageTerms];
  int32_t counts[kPageTerms];
  int count;
  int selected;
};

ShortText Notice(const char* text) { return MakeText(text); }

bool OpenIndex(const DatabaseHandle& db) {
  if (g_state == IndexState::kUnknown) {
    const std::string stem = ToString(db.Directory) + ToString(db.BaseName);
    const int32_t last = static_cast<int32_t>(std::max<int64_t>(LastMfn(db), 0));
    switch (OpenInvertedFile(stem, last, g_inv)) {
      case InvertedOpening::kOpened: g_state = IndexState::kOpen; break;
      case InvertedOpening::kAbsent: g_state = IndexState::kAbsent; break;
      case InvertedOpening::kDamaged: g_state = IndexState::kDamaged; break;
    }
  }
  return g_state == IndexState::kOpen;
}

IndexStep Damaged() { return IndexStep{false, true, Notice("Arquivo invertido danificado")}; }

// The page that begins at the first term at or after `key` (after it, when `after`); false on
// damage.
bool FillPage(const uint8_t* key, int length, Page* page, bool after = false) {
  page->count = 0;
  DictionaryCursor cursor;
  if (!SeekDictionary(g_inv, key, length, &cursor)) return false;
  while (page->count < kPageTerms) {
    DictionaryTerm& term = page->terms[page->count];
    const DictionaryStep step = NextTerm(g_inv, cursor, &term);
    if (step == DictionaryStep::kDamaged) return false;
    if (step == DictionaryStep::kEnd) break;
    if (after && CompareKeys(term.Key, term.Length, key, length) <= 0) continue;
    if (!ReadPostingsCount(g_inv, term.Place, &page->counts[page->count])) return false;
    ++page->count;
  }
  return true;
}

// The page that begins `back` terms before the first of this one (or at the first term).
bool PageBack(int back, Page* page) {
  if (page->count == 0) return true;
  DictionaryTerm first = page->terms[0];
  for (int i = 0; i < back; ++i) {
    bool found = false;
    DictionaryTerm before;
    if (!TermBefore(g_inv, first.Key, first.Length, &found, &before)) return false;
    if (!found) break;
    first = before;
  }
  return FillPage(first.Key, first.Length, page);
}

// The page that begins just after term i of this one; the page stays when nothing follows.
bool PageFrom(int i, Page* page, bool* moved) {
  *moved = false;
  Page next;
  next.selected = page->selected;
  const DictionaryTerm from = page->terms[i];
  if (!FillPage(from.Key, from.Length, &next, true)) return false;
  if (next.count > 0) {
    *page = next;
    *moved = true;
  }
  return true;
}

void DrawPage(const Page& page) {
  const ShortText blank = Spaces(kRight - kLeft - 1);
  for (int i = 0; i < kPageTerms; ++i) {
    const auto row = static_cast<uint8_t>(kFirstTermRow + i);
    WriteAt(row, kLeft + 1, blank, colour::kWindow, VideoBuffer);
    if (i >= page.count) continue;
    const uint8_t colour = i == page.selected ? colour::kMenu : colour::kWindow;
    const DictionaryTerm& term = page.terms[i];
    ShortText line = PadRight(MakeText(term.Key, term.Length), ' ', kCountColumn - kTermColumn);
    Append(line, PadLeft(NumberText(page.counts[i], 0), ' ', 8));
    WriteAt(row, kTermColumn, line, colour, VideoBuffer);
  }
}

void DrawMessage(const ShortText& text) {
  WriteAt(kMessageRow, kLeft + 1, Spaces(kRight - kLeft - 1), colour::kWindow, VideoBuffer);
  WriteAt(kMessageRow, kTermColumn, text, colour::kMenu, VideoBuffer);
}

void Bell() {
  static const uint8_t kBell = 7;
  ConsoleWriteBytes(&kBell, 1);
}

// A text the user typed as a search expression rather than as the start of a term.
bool IsExpression(const ShortText& text) {
  for (int i = 1; i <= text.length; ++i) {
    const uint8_t c = text[i];
    if (c == '*' || c == '+' || c == '^' || c == '(' || c == ')' || c == '$' || c == '"') return true;
  }
  return false;
}

// The search of one term straight from its postings; false on damage.
bool SearchTerm(const DictionaryTerm& term) {
  if (!ReadPostings(g_inv, term.Place, &g_postings)) return false;
  g_hits.clear();
  for (const Posting& posting : g_postings) {
    if (g_hits.empty() || g_hits.back() != posting.Mfn) g_hits.push_back(posting.Mfn);
  }
  return true;
}

enum class WindowEnd : uint8_t { kClosed, kSearched, kDamaged };

// The keys the field takes from the window: its editing keys, given to it one at a time.
bool FieldScanKey(uint8_t scan) {
  switch (scan) {
    case scan::kLeft: case scan::kRight: case scan::kHome: case scan::kEnd: case scan::kDel:
    case scan::kIns: case scan::kCtrlLeft: case scan::kCtrlRight: case scan::kF6:
      return true;
    default:
      return false;
  }
}

// The edit goes on whatever key came: the cursor is kept on the field's cells.
void KeepCursorInField(FieldEdit& edit) {
  edit.CursorPos = std::clamp<int16_t>(edit.CursorPos, 1, edit.Width);
  edit.LastKey = 0;
}

WindowEnd RunWindow() {
  OpenWindow(kTop, kLeft, kBottom, kRight, 1, 0, colour::kWindow, 0, VideoBuffer);
  WriteAt(kTop + 1, kTermColumn, MakeText("Dicion\xA0rio do arquivo invertido"), colour::kMenu, VideoBuffer);
  WriteAt(kKeysRow, kTermColumn,
          MakeText("\x18\x19 PgUp PgDn escolhe  Enter procura  F2 limpa  Esc volta"),
          colour::kWindow, VideoBuffer);
  FieldEdit edit;
  StartEdit(edit, kFieldRow, kFieldColumn, kFieldWidth, kFieldWidth, colour::kMenu, '_', 1, g_asked);
  ShortText typed = ReturnText(edit);
  Page page{};
  uint8_t key[kMaxKeyLength];
  int length = FoldTerm(typed.View(), key);
  if (!FillPage(key, length, &page)) return WindowEnd::kDamaged;
  for (;;) {
    DrawPage(page);
    DrawField(edit);
    SetCursor(0, edit.InsertMode ? 7 : 1);
    PlaceFieldCursor(edit);
    const uint8_t code = ConsoleReadKey();
    bool ok = true;
    if (code == key::kEsc) return WindowEnd::kClosed;
    if (code == key::kEnter) {
      if (IsExpression(typed)) {
        std::string error;
        bool damaged = false;
        int column = 0;
        if (!RunQuery(g_inv, typed.View(), &g_query_hits, &error, &damaged, &column)) {
          if (damaged) return WindowEnd::kDamaged;
          ShortText message = MakeText("Expressao inv\xA0lida na coluna ");
          Append(message, NumberText(column, 0));
          Bell();
          DrawMessage(message);
          continue;
        }
        g_hits.swap(g_query_hits);
      } else if (page.count > 0) {
        if (!SearchTerm(page.terms[page.selected])) return WindowEnd::kDamaged;
        const DictionaryTerm& term = page.terms[page.selected];
        typed = MakeText(term.Key, term.Length);
      } else {
        Bell();
        continue;
      }
      g_asked = typed;
      return WindowEnd::kSearched;
    }
    if (code == 0) {
      const uint8_t scan = ConsoleReadKey();
      switch (scan) {
        case scan::kDown:
          if (page.selected + 1 < page.count) {
            ++page.selected;
          } else {
            // The page moves on by one term when one follows its last.
            Page next = page;
            bool moved = false;
            if (page.count == kPageTerms) ok = PageFrom(0, &next, &moved);
            if (ok && moved && next.count == kPageTerms) {
              page = next;
            } else if (ok) {
              Bell();
            }
          }
          break;
        case scan::kUp:
          if (page.selected > 0) {
            --page.selected;
          } else {
            const DictionaryTerm first = page.terms[0];
            ok = PageBack(1, &page);
            if (ok && page.count > 0 && CompareKeys(page.terms[0].Key, page.terms[0].Length, first.Key, first.Length) == 0) {
              Bell();
            }
          }
          break;
        case scan::kPgDn:
          if (page.count > 0) {
            // The last page: the choice goes to its last term.
            bool moved = false;
            ok = PageFrom(page.count - 1, &page, &moved);
            if (!moved) page.selected = page.count - 1;
            page.selected = std::min(page.selected, page.count - 1);
          }
          break;
        case scan::kPgUp:
          ok = PageBack(kPageTerms, &page);
          break;
        case scan::kF2:
          // As in the field's own edit: F2 empties it.
          StartEdit(edit, kFieldRow, kFieldColumn, kFieldWidth, kFieldWidth, colour::kMenu, '_', 1, ShortText{});
          break;
        default:
          if (FieldScanKey(scan)) {
            edit.LastKey = scan;
            EditKey(edit);
            KeepCursorInField(edit);
          }
          break;
      }
    } else if (code == key::kBackspace) {
      edit.LastKey = code;
      EditKey(edit);
      KeepCursorInField(edit);
    } else if (code >= 31) {
      edit.LastKey = code;
      TypeChar(edit);
      KeepCursorInField(edit);
    }
    if (!ok) return WindowEnd::kDamaged;
    // Typing moves the dictionary to the new prefix.
    const ShortText now = ReturnText(edit);
    if (!(now == typed)) {
      typed = now;
      length = FoldTerm(typed.View(), key);
      if (!FillPage(key, length, &page)) return WindowEnd::kDamaged;
      page.selected = 0;
      DrawMessage(ShortText{});
    }
  }
}

}  // namespace

void ResetIndexSearch() {
  CloseInvertedFile(g_inv);
  g_state = IndexState::kUnknown;
  g_asked = ShortText{};
  g_hits.clear();
  if (TheLastSearch().kind == SearchKind::kIndex) TheLastSearch().kind = SearchKind::kNone;
}

IndexStep DictionaryWindow(const DatabaseHandle& db, int32_t& current_mfn) {
  if (!OpenIndex(db)) {
    if (g_state == IndexState::kAbsent) return IndexStep{false, false, Notice("Esta base nao tem arquivo invertido")};
    return Damaged();
  }
  const WindowEnd end = RunWindow();
  GotoCell(25, 80);
  if (end == WindowEnd::kDamaged) return Damaged();
  if (end == WindowEnd::kClosed) return IndexStep{false, false, {}};
  TheLastSearch().kind = SearchKind::kIndex;
  if (g_hits.empty()) return IndexStep{false, true, Notice("Nao encontrado")};
  current_mfn = g_hits.front();
  return IndexStep{true, false, {}};
}

IndexStep NextIndexHit(int32_t& current_mfn) {
  const auto next = std::upper_bound(g_hits.begin(), g_hits.end(), current_mfn);
  if (next == g_hits.end()) {
    ShortText notice = MakeText("Nao h\xA0 mais registros nesta procura (");
    Append(notice, NumberText(static_cast<int32_t>(g_hits.size()), 0));
    Append(notice, ")");
    return IndexStep{false, true, notice};
  }
  current_mfn = *next;
  return IndexStep{true, false, {}};
}

bool IndexSearchHelpLine(int32_t current_mfn, ShortText* line) {
  if (TheLastSearch().kind != SearchKind::kIndex) return false;
  *line = MakeText("Procura: \xA1ndice \"");
  Append(*line, Substring(g_asked, 1, 24));
  Append(*line, g_asked.length > 24 ? "...\"" : "\"");
  const auto at = std::lower_bound(g_hits.begin(), g_hits.end(), current_mfn);
  const auto total = static_cast<int32_t>(g_hits.size());
  if (at != g_hits.end() && *at == current_mfn) {
    Append(*line, ", registro ");
    Append(*line, NumberText(static_cast<int32_t>(at - g_hits.begin()) + 1, 0));
    Append(*line, " de ");
  } else {
    Append(*line, ", registros: ");
  }
  Append(*line, NumberText(total, 0));
  return true;
}
