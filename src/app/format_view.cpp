// The view keeps the record's formatted text and its rows as spans of that text: the format
// runs once a record read, the wrapping once after it, and scrolling only draws. The text is
// drawn through the console, so that the screen's code page shows its letters as it shows the
// listing's; control bytes in the text become blanks first, so that the console never acts on
// one and the rows are what the search looks at.
#include "app/format_view.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/search.h"
#include "catalogue/display_format.h"
#include "charset/char_width.h"
#include "charset/screen_code_page.h"
#include "charset/utf8.h"
#include "isis/record_reader.h"
#include "charset/cp437.h"
#include "platform/pc_keys.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/screen_cell.h"
#include "screen/screen_writer.h"
#include "screen/windows.h"

namespace {

constexpr int kTextRows = 24;
constexpr int kColumns = 80;
constexpr uint8_t kMoreAbove = 0x1E;  // ▲
constexpr uint8_t kMoreBelow = 0x1F;  // ▼
constexpr int32_t kRowsAboveFound = 3;
constexpr const char* kFormatSearchProgress = "  Procurando no formato... MFN ";
constexpr int32_t kRecordsBetweenLooks = 64;

struct Row {
  uint32_t start;
  uint32_t length;
};

struct Mark {
  int32_t mfn = 0;
  uint32_t at = 0;
  uint32_t length = 0;
};

struct ViewState {
  bool on = false;
  bool loaded = false;  // the catalogue was looked at
  bool windows_open = false;
  std::string language;
  BaseDefinitions catalogue;
  DisplayFormat format;
  RecordWindows windows;
  WholeRecord record;
  std::vector<FormatField> fields;
  FormatRun run;
  std::string scratch;
  std::string text;         // the current record's text
  std::string search_text;  // a later record's, while searching
  std::vector<Row> rows;
  int32_t top = 0;
  int32_t mfn = 0;  // the record the text is of
  bool marked = false;
  Mark mark;
  Mark pending;  // a place found in a later record, marked once it is read
  std::string notice;  // shown over the view once (a format that did not compile)
};

ViewState& View() {
  static ViewState view;
  return view;
}

TextCharset ScreenCharset() {
  const ScreenCodePage& page = ScreenCodePageInUse();
  switch (page.kind) {
    case CodePageKind::kUtf8: return TextCharset{true, nullptr};
    case CodePageKind::kSingleByte: return TextCharset{false, page.high};
    default: return TextCharset{false, kCp437Glyph + 128};
  }
}

bool Utf8Screen() { return ScreenCodePageInUse().kind == CodePageKind::kUtf8; }

// The cells and bytes of the character at `at`.
void CharacterAt(const std::string& text, size_t at, size_t end, bool utf8, int* cells, size_t* bytes) {
  *cells = 1;
  *bytes = 1;
  if (!utf8 || static_cast<uint8_t>(text[at]) < 0x80) return;
  const Utf8Char c = DecodeUtf8(reinterpret_cast<const uint8_t*>(text.data()) + at, end - at);
  if (!c.well_formed) return;  // one cell, its code page 437 glyph
  *bytes = c.length;
  *cells = std::max(0, CharacterWidth(c.code_point));
}

// Control bytes become blanks; the line ends stay.
void Sanitize(std::string* text) {
  for (char& c : *text) {
    const uint8_t b = static_cast<uint8_t>(c);
    if ((b < 0x20 && c != '\n') || b == 0x7F) c = ' ';
  }
}

// The text's lines wrapped at 80 cells, between words where a line has blanks; a word longer
// than a row is cut at the row's end.
void Wrap(const std::string& text, std::vector<Row>* rows) {
  rows->clear();
  const bool utf8 = Utf8Screen();
  size_t line = 0;
  while (line < text.size()) {
    size_t end = text.find('\n', line);
    if (end == std::string::npos) end = text.size();
    size_t at = line;
    if (at == end) rows->push_back(Row{static_cast<uint32_t>(at), 0});
    while (at < end) {
      int cells = 0;
      size_t i = at;
      size_t blank = 0;  // a blank where the row may end, 0 for none
      while (i < end) {
        int width;
        size_t bytes;
        CharacterAt(text, i, end, utf8, &width, &bytes);
        if (cells + width > kColumns) break;
        if (text[i] == ' ' && i > at) blank = i;
        cells += width;
        i += bytes;
      }
      if (i >= end) {
        rows->push_back(Row{static_cast<uint32_t>(at), static_cast<uint32_t>(end - at)});
        break;
      }
      // The next character would pass column 80: end the row at the last blank, or cut.
      if (text[i] == ' ') blank = i;
      const size_t row_end = blank > at ? blank : i;
      rows->push_back(Row{static_cast<uint32_t>(at), static_cast<uint32_t>(row_end - at)});
      at = row_end;
      while (at < end && text[at] == ' ') ++at;
    }
    line = end + 1;
  }
}

int32_t LastTop() { return std::max<int32_t>(0, static_cast<int32_t>(View().rows.size()) - kTextRows); }

// The row holding byte `at` of the text.
int32_t RowOf(uint32_t at) {
  const std::vector<Row>& rows = View().rows;
  const auto it = std::upper_bound(rows.begin(), rows.end(), at, [](uint32_t a, const Row& r) { return a < r.start; });
  return it == rows.begin() ? 0 : static_cast<int32_t>(it - rows.begin() - 1);
}

void EnsureCatalogue(const DatabaseHandle& db) {
  ViewState& v = View();
  if (v.loaded) return;
  v.loaded = true;
  std::string problem;
  LoadCatalogue(db.MstFile.path, v.language, &v.catalogue, &problem);
  if (!StartingDisplayFormat(v.catalogue, &v.format, &problem)) v.notice = problem;
}

void EnsureWindows(const DatabaseHandle& db) {
  ViewState& v = View();
  if (v.windows_open) return;
  OpenRecordWindows(db, &v.windows);
  v.windows_open = true;
}

// The handle's current record through the format into `out` (cleared first).
void FormatInto(const DatabaseHandle& db, int32_t mfn, std::string* out) {
  ViewState& v = View();
  out->clear();
  const RecordStatus status = CurrentStatus(db);
  if (status == 2 || status == 3) return;
  EnsureWindows(db);
  GatherWholeFields(db, v.windows.mst, &v.record);
  FormatRecord record;
  FormatRecordOf(mfn, v.record, &v.fields, &record);
  FormatError error;
  if (!RunDisplayFormat(v.format, record, true, ScreenCharset(), &v.run, &v.scratch, out, &error)) {
    if (!out->empty() && out->back() != '\n') out->push_back('\n');
    out->append("*** ");
    out->append(DescribeFormatError(error));
    out->push_back('\n');
  }
  Sanitize(out);
}

ShortText Cut(std::string_view text, int most) {
  return MakeText(reinterpret_cast<const uint8_t*>(text.data()), std::min<size_t>(text.size(), static_cast<size_t>(most)));
}

// A one-line notice in a small window over the view, until the next key.
void DrawNotice(std::string_view text) {
  const ShortText shown = Cut(text, 70);
  const uint8_t width = static_cast<uint8_t>(shown.length + 4);
  const uint8_t left = static_cast<uint8_t>((kColumns - width) / 2 + 1);
  OpenWindow(11, left, 13, static_cast<uint8_t>(left + width - 1), 1, 0, colour::kWindow, 0, VideoBuffer);
  WriteAt(12, static_cast<uint8_t>(left + 2), shown, colour::kMenu, VideoBuffer);
  GotoCell(25, 79);
}

void Bell() {
  static const uint8_t kBell = 7;
  ConsoleWriteBytes(&kBell, 1);
}

void DrawMenuLine(const DatabaseHandle& db, int32_t mfn) {
  const ViewState& v = View();
  ShortText line = MakeText(" Esc - Listagem  P - Formatos  ");
  Append(line, Cut(v.format.name, 22));
  WriteAt(25, 1, PadRight(line, ' ', kColumns), colour::kMenu, VideoBuffer);
  if (CurrentStatus(db) != 0) WriteAt(25, 54, MakeText("Inativo"), colour::kStatus, VideoBuffer);
  if (LastTop() > 0) {
    ShortText marks;
    AppendChar(marks, v.top > 0 ? kMoreAbove : ' ');
    AppendChar(marks, v.top < LastTop() ? kMoreBelow : ' ');
    WriteAt(25, 62, marks, colour::kName, VideoBuffer);
  }
  ShortText position = NumberText(mfn, 0);
  AppendChar(position, '/');
  Append(position, NumberText(static_cast<int32_t>(LastMfn(db)), 0));
  Append(position, "    ");
  WriteAt(25, 65, position, colour::kName, VideoBuffer);
}

// The marked bytes' cells on the screen.
void DrawMark() {
  const ViewState& v = View();
  if (!v.marked || v.mark.length == 0) return;
  const bool utf8 = Utf8Screen();
  const uint8_t attribute = ColourAttribute(colour::kName);
  ScreenImage* screen = DisplayedImage(Pc());
  const uint32_t from = v.mark.at, to = v.mark.at + v.mark.length;
  for (int32_t r = RowOf(from); r < static_cast<int32_t>(v.rows.size()) && v.rows[static_cast<size_t>(r)].start < to; ++r) {
    const int32_t screen_row = r - v.top + 1;
    if (screen_row < 1 || screen_row > kTextRows) continue;
    const Row& row = v.rows[static_cast<size_t>(r)];
    int column = 1;
    for (size_t i = row.start; i < row.start + row.length && column <= kColumns;) {
      int width;
      size_t bytes;
      CharacterAt(v.text, i, row.start + row.length, utf8, &width, &bytes);
      if (i + bytes > from && i < to) {
        for (int k = 0; k < std::max(width, 1) && column + k <= kColumns; ++k) {
          PutAttribute(screen, screen_row, column + k, attribute);
        }
      }
      column += width;
      i += bytes;
    }
  }
}

void MarkAt(uint32_t at, uint32_t length) {
  ViewState& v = View();
  v.marked = true;
  v.mark = Mark{v.mfn, at, length};
  v.top = std::clamp<int32_t>(RowOf(at) - kRowsAboveFound, 0, LastTop());
}

int32_t MillisecondsOfDay() {
  const TimeOfDay now = ConsoleTimeOfDay();
  return ((now.hour * 60 + now.minute) * 60 + now.second) * 1000 + now.hundredths * 10;
}

bool EscPressed() {
  while (CurrentHost().KeyReady()) {
    const uint8_t key = ConsoleReadKey();
    if (key == 0) {
      ConsoleReadKey();
      continue;
    }
    if (key == key::kEsc) return true;
  }
  return false;
}

}  // namespace

void ResetFormatView() {
  ViewState& v = View();
  v.on = false;
  v.loaded = false;
  v.windows_open = false;
  v.language.clear();
  v.catalogue = BaseDefinitions{};
  v.format = DisplayFormat{};
  v.text.clear();
  v.rows.clear();
  v.top = 0;
  v.mfn = 0;
  v.marked = false;
  v.pending = Mark{};
  v.notice.clear();
}

bool SetUpFormatView(const DatabaseHandle& db, const std::string& language, bool has_choice,
                     const std::string& choice, std::string* problem) {
  ViewState& v = View();
  v.language = language;
  if (!has_choice) return true;
  EnsureCatalogue(db);
  v.notice.clear();
  DisplayFormat chosen;
  if (!ChooseDisplayFormat(v.catalogue, choice, &chosen, problem)) return false;
  v.format = std::move(chosen);
  v.on = true;
  return true;
}

bool FormatViewOn() { return View().on; }

void ToggleFormatView(DatabaseHandle& db, int32_t mfn) {
  ViewState& v = View();
  if (v.on) {
    v.on = false;
    return;
  }
  EnsureCatalogue(db);
  v.on = true;
  FormatCurrentRecord(db, mfn);
}

void LeaveFormatView() { View().on = false; }

void FormatCurrentRecord(DatabaseHandle& db, int32_t mfn) {
  ViewState& v = View();
  v.mfn = mfn;
  FormatInto(db, mfn, &v.text);
  Wrap(v.text, &v.rows);
  v.top = 0;
  v.marked = false;
  if (v.pending.mfn == mfn && v.pending.at + v.pending.length <= v.text.size()) MarkAt(v.pending.at, v.pending.length);
  v.pending = Mark{};
}

void DrawFormatView(const DatabaseHandle& db, int32_t mfn) {
  ViewState& v = View();
  ConsoleClear();
  const int32_t count = static_cast<int32_t>(v.rows.size());
  for (int r = 0; r < kTextRows && v.top + r < count; ++r) {
    const Row& row = v.rows[static_cast<size_t>(v.top + r)];
    if (row.length == 0) continue;
    ConsoleGotoXY(1, r + 1);
    ConsoleWriteText(reinterpret_cast<const uint8_t*>(v.text.data()) + row.start, row.length);
  }
  DrawMark();
  DrawMenuLine(db, mfn);
  GotoCell(25, 79);
  DrawFormatNotice();
}

void DrawFormatNotice() {
  ViewState& v = View();
  if (v.notice.empty()) return;
  DrawNotice(v.notice);
  v.notice.clear();
}

bool FormatViewScrollKey(uint8_t scan_code, const DatabaseHandle& db, int32_t mfn) {
  ViewState& v = View();
  int32_t top = v.top;
  switch (scan_code) {
    case scan::kUp: --top; break;
    case scan::kDown: ++top; break;
    case scan::kPgUp: top -= kTextRows; break;
    case scan::kPgDn: top += kTextRows; break;
    case scan::kHome: top = 0; break;
    case scan::kEnd: top = LastTop(); break;
    default: return false;
  }
  v.top = std::clamp<int32_t>(top, 0, LastTop());
  DrawFormatView(db, mfn);
  return true;
}

bool FormatViewSearch(DatabaseHandle& db, int32_t& mfn, bool ask) {
  ViewState& v = View();
  LastSearch& search = TheLastSearch();
  if (ask || search.kind != SearchKind::kText) {
    ShortText text = search.text;
    if (!AskSearchText(text)) {
      DrawFormatView(db, mfn);
      return false;
    }
    search.kind = SearchKind::kText;
    search.text = text;
  }
  const FoldTable& fold = SearchFold();
  SearchNeedle needle;
  PrepareNeedle(SearchBytesOf(search.text), fold, &needle);
  const uint32_t length = static_cast<uint32_t>(needle.length);
  // In this record, after the place found last.
  const uint32_t from = v.marked ? v.mark.at + 1 : 0;
  if (from <= v.text.size()) {
    const int32_t at = FindInBytes(reinterpret_cast<const uint8_t*>(v.text.data()) + from,
                                   static_cast<int32_t>(v.text.size() - from), needle, fold);
    if (at >= 0) {
      MarkAt(from + static_cast<uint32_t>(at), length);
      DrawFormatView(db, mfn);
      return false;
    }
  }
  // Then record after record, each through the format.
  DrawFormatView(db, mfn);
  OpenWindow(18, 20, 22, 60, 1, 0, colour::kWindow, 0, VideoBuffer);
  WriteAt(21, 22, MakeText("  Esc interrompe"), colour::kWindow, VideoBuffer);
  DrawSearchProgress(kFormatSearchProgress, mfn + 1);
  int32_t shown_at = MillisecondsOfDay();
  int32_t until_look = kRecordsBetweenLooks;
  const int32_t next = NextMfn(db);
  int32_t reached = mfn;
  bool stopped = false;
  for (int32_t m = mfn + 1; m >= 1 && m < next; ++m) {
    ReadRecord(m, false, db);
    reached = m;
    FormatInto(db, m, &v.search_text);
    const int32_t at = FindInBytes(reinterpret_cast<const uint8_t*>(v.search_text.data()),
                                   static_cast<int32_t>(v.search_text.size()), needle, fold);
    if (at >= 0) {
      v.pending = Mark{m, static_cast<uint32_t>(at), length};
      mfn = m;
      return true;
    }
    if (--until_look > 0) continue;
    until_look = kRecordsBetweenLooks;
    const int32_t now = MillisecondsOfDay();
    if ((now - shown_at + 24 * 3600 * 1000) % (24 * 3600 * 1000) >= 100) {
      DrawSearchProgress(kFormatSearchProgress, m);
      shown_at = now;
    }
    if (EscPressed()) {
      stopped = true;
      break;
    }
  }
  // The current record stays; the handle is given it back.
  ReadRecord(mfn, false, db);
  DrawFormatView(db, mfn);
  if (stopped) {
    ShortText text = MakeText("Procura interrompida no MFN ");
    Append(text, NumberText(reached, 0));
    DrawNotice(std::string_view(reinterpret_cast<const char*>(text.bytes), static_cast<size_t>(text.length)));
  } else {
    Bell();
    DrawNotice("Nao encontrado");
  }
  return false;
}

bool ChooseFormatFromList(DatabaseHandle& db, int32_t mfn) {
  ViewState& v = View();
  EnsureCatalogue(db);
  const std::vector<FoundFile>& formats = v.catalogue.formats;
  const int32_t count = static_cast<int32_t>(formats.size()) + 1;  // the default first
  constexpr uint8_t kTop = 3, kLeft = 18, kRight = 62, kBottom = 22;
  constexpr int32_t kShown = kBottom - kTop - 4;  // title, a blank, the entries, the keys
  int32_t chosen = 0;
  for (int32_t i = 0; i + 1 < count; ++i) {
    if (!v.format.is_default && formats[static_cast<size_t>(i)].name == v.format.name) chosen = i + 1;
  }
  int32_t first = std::max<int32_t>(0, chosen - kShown + 1);
  for (;;) {
    OpenWindow(kTop, kLeft, kBottom, kRight, 1, 2, colour::kWindow, 0, VideoBuffer);
    WriteAt(kTop + 1, kLeft + 3, MakeText("Formatos da base"), colour::kMenu, VideoBuffer);
    for (int32_t k = 0; k < kShown && first + k < count; ++k) {
      const int32_t i = first + k;
      ShortText name = MakeText(i == 0 ? "(" : " ");
      if (i == 0) {
        Append(name, kDefaultFormatName);
        Append(name, ": campos com seus nomes)");
      } else {
        Append(name, Cut(formats[static_cast<size_t>(i - 1)].name, 38));
      }
      WriteAt(static_cast<uint8_t>(kTop + 3 + k), kLeft + 2, PadRight(name, ' ', kRight - kLeft - 3),
              i == chosen ? colour::kMenu : colour::kWindow, VideoBuffer);
    }
    WriteAt(kBottom - 1, kLeft + 3, MakeText("Enter escolhe   Esc volta"), colour::kWindow, VideoBuffer);
    GotoCell(25, 79);
    const uint8_t key = ConsoleReadKey();
    if (key == key::kEsc) return false;
    if (key == key::kEnter) break;
    if (key != 0) continue;
    switch (ConsoleReadKey()) {
      case scan::kUp: chosen = std::max(0, chosen - 1); break;
      case scan::kDown: chosen = std::min(count - 1, chosen + 1); break;
      case scan::kPgUp: chosen = std::max(0, chosen - kShown); break;
      case scan::kPgDn: chosen = std::min(count - 1, chosen + kShown); break;
      case scan::kHome: chosen = 0; break;
      case scan::kEnd: chosen = count - 1; break;
      default: break;
    }
    first = std::clamp(first, chosen - kShown + 1, chosen);
  }
  DisplayFormat format;
  std::string problem;
  if (chosen == 0) {
    DefaultDisplayFormat(v.catalogue, &format);
  } else if (!CompileFoundFormat(v.catalogue, formats[static_cast<size_t>(chosen - 1)], &format, &problem)) {
    v.notice = problem;
    return false;
  }
  v.format = std::move(format);
  v.on = true;
  FormatCurrentRecord(db, mfn);
  return true;
}

bool FormatHelpLine(ShortText* line) {
  const ViewState& v = View();
  if (!v.loaded) return false;
  *line = MakeText("Formato (F): ");
  Append(*line, Cut(v.format.name, 40));
  return true;
}

int32_t FormatViewRowCount() { return static_cast<int32_t>(View().rows.size()); }
int32_t FormatViewTop() { return View().top; }
int32_t FormatViewMarkedRow() { return View().marked ? RowOf(View().mark.at) : -1; }
