#include "app/index_search.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "app/search.h"
#include "editor/field_edit.h"
#include "inverted/dictionary.h"
#include "inverted/postings.h"
#include "inverted/query.h"
#include "platform/host.h"
#include "platform/pc_keys.h"
#include "rebuild/rebuild.h"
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

// One page of the dictionary as shown.
struct Page {
  DictionaryTerm terms[kPageTerms];
  int32_t counts[kPageTerms];
  int count;
  int selected;
};

ShortText Notice(const char* text) { return MakeText(text); }

struct RebuildChoice {
  bool rebuild = false;
  std::string fst_file;
};
RebuildChoice g_rebuild;

// The progress window of a rebuild, where the text search shows its own.
constexpr uint8_t kProgressTop = 18, kProgressLeft = 16, kProgressBottom = 22, kProgressRight = 64;

void DrawRebuildProgress(int64_t done, int64_t total) {
  ShortText text = MakeText("  Refazendo o \xA1ndice... ");
  Append(text, NumberText(static_cast<int32_t>(std::min<int64_t>(done, total)), 0));
  Append(text, " de ");
  Append(text, NumberText(static_cast<int32_t>(total), 0));
  WriteAt(19, 18, PadRight(text, ' ', 45), colour::kMenu, VideoBuffer);
  ConsoleShow();
}


// The index rebuilt from the select table, its progress shown; false when stopped or refused.
bool RebuildIndexInWindow(IndexSearch& search, DatabaseHandle& db, const std::string& stem) {
  PreparedSelect select;
  std::string error;
  const std::string fst = g_rebuild.fst_file.empty() ? BesideMaster(stem, ".fst") : g_rebuild.fst_file;
  if (fst.empty()) {
    PrepareEveryWord(&select);
    search.kind = IndexKind::kEveryWord;
  } else {
    std::string text;
    SelectTable table;
    table.From = fst;
    if (!ReadSmallFile(fst, kMaxSelectTableBytes, &text, &error) || !ParseSelectTable(text, &table, &error) ||
        !PrepareSelectTable(table, ToString(db.Directory), ToString(db.BaseName), *search.tables, &select, &error)) {
      search.problem = MakeText("Tabela de sele\x87" "ao: ");
      Append(search.problem, MakeText(error.substr(0, 60)));
      search.state = IndexState::kRefused;
      return false;
    }
    search.kind = IndexKind::kRebuilt;
    search.built_from = fst;
  }
  OpenWindow(kProgressTop, kProgressLeft, kProgressBottom, kProgressRight, 1, 0, colour::kWindow, 0, VideoBuffer);
  WriteAt(21, 18, MakeText("  Esc interrompe"), colour::kWindow, VideoBuffer);
  DrawRebuildProgress(0, std::max<int64_t>(LastMfn(db), 0));
  RebuildSettings settings;
  settings.Progress = [](int64_t done, int64_t total) {
    DrawRebuildProgress(done, total);
    return !EscTyped();
  };
  search.built = std::make_unique<BuiltIndex>();
  RebuildNotes notes;
  if (!RebuildIndex(db, select, *search.tables, settings, search.built.get(), &notes, &error)) {
    search.built.reset();
    search.problem = MakeText(notes.Stopped ? "Reconstru\x87" "ao do \xA1ndice interrompida" : error.substr(0, 60));
    return false;
  }
  OpenBuiltIndex(*search.built, static_cast<int32_t>(std::clamp<int64_t>(LastMfn(db), 0, INT32_MAX)), search.inv);
  search.state = IndexState::kOpen;
  return true;
}

bool OpenIndex(IndexSearch& search, DatabaseHandle& db) {
  if (search.state != IndexState::kUnknown) return search.state == IndexState::kOpen;
  const std::string stem = ToString(db.Directory) + ToString(db.BaseName);
  search.tables = std::make_unique<IndexTables>();
  std::string error;
  const bool tables = LoadIndexTables(stem, {}, search.tables.get(), &error);
  if (!tables) DefaultIndexTables(search.tables.get());
  search.problem = ShortText{};
  if (g_rebuild.rebuild) {
    if (!tables) {
      search.problem = MakeText(error.substr(0, 70));
      search.state = IndexState::kRefused;
      return false;
    }
    return RebuildIndexInWindow(search, db, stem);
  }
  const int32_t last = static_cast<int32_t>(std::max<int64_t>(LastMfn(db), 0));
  search.kind = IndexKind::kStored;
  if (OpenInvertedFile(stem, last, search.inv) != InvertedOpening::kOpened) {
    // No usable inverted file (none, or a damaged one): the index is made from the select table.
    CloseInvertedFile(search.inv);
    if (!tables) {
      search.problem = MakeText(error.substr(0, 70));
      search.state = IndexState::kRefused;
      return false;
    }
    return RebuildIndexInWindow(search, db, stem);
  }
  search.state = IndexState::kOpen;
  // Typed terms fold as the keys were made: through the base's own upper-case table.
  if (tables && search.tables->UpperFrom != "built-in") search.inv.UpperTable = search.tables->Upper;
  return true;
}

IndexStep Damaged() { return IndexStep{false, true, Notice("Arquivo invertido danificado")}; }

// The page that begins at the first term at or after `key` (after it, when `after`); false on
// damage.
bool FillPage(InvertedFile& inv, const uint8_t* key, int length, Page* page, bool after = false) {
  page->count = 0;
  DictionaryCursor cursor;
  if (!SeekDictionary(inv, key, length, &cursor)) return false;
  while (page->count < kPageTerms) {
    DictionaryTerm& term = page->terms[page->count];
    const DictionaryStep step = NextTerm(inv, cursor, &term);
    if (step == DictionaryStep::kDamaged) return false;
    if (step == DictionaryStep::kEnd) break;
    if (after && CompareKeys(term.Key, term.Length, key, length) <= 0) continue;
    if (!ReadPostingsCount(inv, term.Place, &page->counts[page->count])) return false;
    ++page->count;
  }
  return true;
}

// The page that begins `back` terms before the first of this one (or at the first term).
bool PageBack(InvertedFile& inv, int back, Page* page) {
  if (page->count == 0) return true;
  DictionaryTerm first = page->terms[0];
  for (int i = 0; i < back; ++i) {
    bool found = false;
    DictionaryTerm before;
    if (!TermBefore(inv, first.Key, first.Length, &found, &before)) return false;
    if (!found) break;
    first = before;
  }
  return FillPage(inv, first.Key, first.Length, page);
}

// The page that begins just after term i of this one; the page stays when nothing follows.
bool PageFrom(InvertedFile& inv, int i, Page* page, bool* moved) {
  *moved = false;
  Page next;
  next.selected = page->selected;
  const DictionaryTerm from = page->terms[i];
  if (!FillPage(inv, from.Key, from.Length, &next, true)) return false;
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
bool SearchTerm(IndexSearch& search, const DictionaryTerm& term) {
  if (!ReadPostings(search.inv, term.Place, &search.postings)) return false;
  search.hits.clear();
  for (const Posting& posting : search.postings) {
    if (search.hits.empty() || search.hits.back() != posting.Mfn) search.hits.push_back(posting.Mfn);
  }
  return true;
}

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

// The window while it is open: the field, the text it held when the page was last filled,
// that text folded as a key, and the page of terms from that key.
struct DictionaryView {
  FieldEdit edit;
  ShortText typed;
  uint8_t key[kMaxKeyLength];
  int length;
  Page page;
  // The last term asked, as the window opens with it: selected (drawn in the window's colour),
  // so that the first character typed, Backspace or Del replaces it; a key that moves the
  // cursor keeps it and ends the selection.
  bool selected;
};

// What a key leaves the window to do.
enum class KeyOutcome : uint8_t { kGoOn, kClosed, kSearched, kDamaged };

void DrawFrame() {
  OpenWindow(kTop, kLeft, kBottom, kRight, 1, 0, colour::kWindow, 0, VideoBuffer);
  WriteAt(kTop + 1, kTermColumn, MakeText("Dicion\xA0rio do arquivo invertido"), colour::kMenu, VideoBuffer);
  WriteAt(kKeysRow, kTermColumn,
          MakeText("\x18\x19 PgUp PgDn escolhe  Enter procura  F2 limpa  Esc volta"),
          colour::kWindow, VideoBuffer);
}

// Enter: a typed expression runs as a query, anything else searches the chosen term. A
// refused expression says where, and the window stays.
KeyOutcome SearchKey(IndexSearch& search, DictionaryView& view) {
  ShortText asked = view.typed;
  if (IsExpression(view.typed)) {
    std::string error;
    bool damaged = false;
    int column = 0;
    bool stopped = false;
    // Esc stops a long query; the window stays, with the expression to edit.
    if (!RunQuery(search.inv, view.typed.View(), &search.query_hits, &error, &damaged, &column, EscTyped, &stopped)) {
      if (damaged) return KeyOutcome::kDamaged;
      if (stopped) {
        DrawMessage(MakeText("Busca interrompida"));
        return KeyOutcome::kGoOn;
      }
      ShortText message = MakeText("Expressao inv\xA0lida na coluna ");
      Append(message, NumberText(column, 0));
      Bell();
      DrawMessage(message);
      return KeyOutcome::kGoOn;
    }
    search.hits.swap(search.query_hits);
  } else if (view.page.count > 0) {
    const DictionaryTerm& term = view.page.terms[view.page.selected];
    if (!SearchTerm(search, term)) return KeyOutcome::kDamaged;
    asked = MakeText(term.Key, term.Length);
  } else {
    Bell();
    return KeyOutcome::kGoOn;
  }
  search.asked = asked;
  return KeyOutcome::kSearched;
}

// The choice one term down; the page moves on by one term when one follows its last.
bool StepDown(InvertedFile& inv, Page& page) {
  if (page.selected + 1 < page.count) {
    ++page.selected;
    return true;
  }
  Page next = page;
  bool moved = false;
  if (page.count == kPageTerms && !PageFrom(inv, 0, &next, &moved)) return false;
  if (moved && next.count == kPageTerms) {
    page = next;
  } else {
    Bell();
  }
  return true;
}

// The choice one term up; the page moves back by one term at its first.
bool StepUp(InvertedFile& inv, Page& page) {
  if (page.selected > 0) {
    --page.selected;
    return true;
  }
  const DictionaryTerm first = page.terms[0];
  if (!PageBack(inv, 1, &page)) return false;
  if (page.count > 0 && CompareKeys(page.terms[0].Key, page.terms[0].Length, first.Key, first.Length) == 0) Bell();
  return true;
}

// The keys that move the choice and the page; false on damage. *taken says whether `scan`
// was one of them.
bool ChoiceKey(InvertedFile& inv, uint8_t scan, Page& page, bool* taken) {
  *taken = true;
  switch (scan) {
    case scan::kDown:
      return StepDown(inv, page);
    case scan::kUp:
      return StepUp(inv, page);
    case scan::kPgDn: {
      if (page.count == 0) return true;
      // The last page: the choice goes to its last term.
      bool moved = false;
      const bool ok = PageFrom(inv, page.count - 1, &page, &moved);
      if (!moved) page.selected = page.count - 1;
      page.selected = std::min(page.selected, page.count - 1);
      return ok;
    }
    case scan::kPgUp:
      return PageBack(inv, kPageTerms, &page);
    default:
      *taken = false;
      return true;
  }
}

// The keys that edit the field: its own editing keys, F2 (which empties it, as in the field's
// own edit), Backspace and typed characters. `code` is the key, `scan` the scan code after a 0.
void FieldKey(uint8_t code, uint8_t scan, FieldEdit& edit) {
  if (code == 0 && scan == scan::kF2) {
    StartEdit(edit, kFieldRow, kFieldColumn, kFieldWidth, kFieldWidth, colour::kMenu, '_', 1, ShortText{});
    return;
  }
  if (code == 0 && !FieldScanKey(scan)) return;
  if (code != 0 && code != key::kBackspace && code < 31) return;
  edit.LastKey = code == 0 ? scan : code;
  if (code >= 31) {
    TypeChar(edit);
  } else {
    EditKey(edit);
  }
  KeepCursorInField(edit);
}

// Typing moves the dictionary to the new prefix; false on damage.
bool FollowTyping(InvertedFile& inv, DictionaryView& view) {
  const ShortText now = ReturnText(view.edit);
  if (now == view.typed) return true;
  view.typed = now;
  view.length = FoldTerm(view.typed.View(), view.key, inv.UpperTable);
  if (!FillPage(inv, view.key, view.length, &view.page)) return false;
  view.page.selected = 0;
  DrawMessage(ShortText{});
  return true;
}

KeyOutcome WindowKey(IndexSearch& search, DictionaryView& view) {
  const uint8_t code = ConsoleReadKey();
  if (code == key::kEsc) return KeyOutcome::kClosed;
  if (code == key::kEnter) return SearchKey(search, view);
  const uint8_t scan = code == 0 ? ConsoleReadKey() : 0;
  bool taken = false;
  if (code == 0 && !ChoiceKey(search.inv, scan, view.page, &taken)) return KeyOutcome::kDamaged;
  if (!taken && view.selected) {
    view.selected = false;
    view.edit.Colour = colour::kMenu;
    const bool replaces = code >= 31 || code == key::kBackspace || (code == 0 && scan == scan::kDel);
    if (replaces) StartEdit(view.edit, kFieldRow, kFieldColumn, kFieldWidth, kFieldWidth, colour::kMenu, '_', 1, ShortText{});
    if (code == key::kBackspace || (code == 0 && scan == scan::kDel)) taken = true;
  }
  if (!taken) FieldKey(code, scan, view.edit);
  return FollowTyping(search.inv, view) ? KeyOutcome::kGoOn : KeyOutcome::kDamaged;
}

KeyOutcome RunWindow(IndexSearch& search) {
  DrawFrame();
  DictionaryView view{};
  StartEdit(view.edit, kFieldRow, kFieldColumn, kFieldWidth, kFieldWidth, colour::kMenu, '_', 1, search.asked);
  view.selected = search.asked.length > 0;
  if (view.selected) view.edit.Colour = colour::kWindow;
  view.typed = ReturnText(view.edit);
  view.length = FoldTerm(view.typed.View(), view.key, search.inv.UpperTable);
  if (!FillPage(search.inv, view.key, view.length, &view.page)) return KeyOutcome::kDamaged;
  for (;;) {
    DrawPage(view.page);
    DrawField(view.edit);
    SetCursor(0, view.edit.InsertMode ? 7 : 1);
    PlaceFieldCursor(view.edit);
    const KeyOutcome outcome = WindowKey(search, view);
    if (outcome != KeyOutcome::kGoOn) return outcome;
  }
}

}  // namespace

void UseRebuiltIndex(bool rebuild, const std::string& fst_file) { g_rebuild = {rebuild, fst_file}; }

void ResetIndexSearch(IndexSearch& search) {
  CloseInvertedFile(search.inv);
  search.built.reset();
  search.tables.reset();
  search.kind = IndexKind::kStored;
  search.problem = ShortText{};
  search.state = IndexState::kUnknown;
  search.asked = ShortText{};
  search.hits.clear();
  if (TheLastSearch().kind == SearchKind::kIndex) TheLastSearch().kind = SearchKind::kNone;
}

IndexStep DictionaryWindow(IndexSearch& search, DatabaseHandle& db, int32_t& current_mfn) {
  if (!OpenIndex(search, db)) {
    // A refused select table or table stays refused; a stopped rebuild starts again at the next "I".
    if (search.state == IndexState::kRefused) return IndexStep{false, true, search.problem};
    if (search.problem.length > 0) return IndexStep{false, false, search.problem};
    return Damaged();
  }
  const KeyOutcome end = RunWindow(search);
  GotoCell(25, 80);
  if (end == KeyOutcome::kDamaged) return Damaged();
  if (end == KeyOutcome::kClosed) return IndexStep{false, false, {}};
  TheLastSearch().kind = SearchKind::kIndex;
  if (search.hits.empty()) return IndexStep{false, true, Notice("Nao encontrado")};
  current_mfn = search.hits.front();
  return IndexStep{true, false, {}};
}

IndexStep NextIndexHit(const IndexSearch& search, int32_t& current_mfn) {
  const auto next = std::upper_bound(search.hits.begin(), search.hits.end(), current_mfn);
  if (next == search.hits.end()) {
    ShortText notice = MakeText("Nao h\xA0 mais registros nesta procura (");
    Append(notice, NumberText(static_cast<int32_t>(search.hits.size()), 0));
    Append(notice, ")");
    return IndexStep{false, true, notice};
  }
  current_mfn = *next;
  return IndexStep{true, false, {}};
}

bool IndexInUseHelpLine(const IndexSearch& search, ShortText* line) {
  if (search.state != IndexState::kOpen) return false;
  *line = MakeText("Em uso: \xA1ndice ");
  switch (search.kind) {
    case IndexKind::kStored:
      Append(*line, "do arquivo invertido");
      break;
    case IndexKind::kRebuilt: {
      // The select table's path, its end when it is long.
      Append(*line, "refeito de ");
      const std::string& from = search.built_from;
      Append(*line, MakeText(from.substr(from.size() > 36 ? from.size() - 36 : 0)));
      break;
    }
    case IndexKind::kEveryWord:
      Append(*line, "refeito, toda palavra de todo campo");
      break;
  }
  return true;
}

bool IndexSearchHelpLine(const IndexSearch& search, int32_t current_mfn, ShortText* line) {
  if (TheLastSearch().kind != SearchKind::kIndex) return false;
  *line = MakeText("Procura: \xA1ndice \"");
  Append(*line, Substring(search.asked, 1, 24));
  Append(*line, search.asked.length > 24 ? "...\"" : "\"");
  const auto at = std::lower_bound(search.hits.begin(), search.hits.end(), current_mfn);
  const auto total = static_cast<int32_t>(search.hits.size());
  if (at != search.hits.end() && *at == current_mfn) {
    Append(*line, ", registro ");
    Append(*line, NumberText(static_cast<int32_t>(at - search.hits.begin()) + 1, 0));
    Append(*line, " de ");
  } else {
    Append(*line, ", registros: ");
  }
  Append(*line, NumberText(total, 0));
  return true;
}
