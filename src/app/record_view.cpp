// The rows come from the console itself: while ShowRecord lists the record, every row that
// scrolls off the top is copied into a fixed ring (screen/row_store.h), and the 25 rows of the
// screen it leaves follow them. So the view at the bottom is the listed screen byte for byte,
// and the rows above are the console's own, in its attribute, control bytes and all.
//
// Where a field's bytes landed is found by listing the record once more into a sink that only
// follows the console's cursor (wrapping after column 80, CR, LF, backspace) and notes the
// places of the bytes it is asked about. That runs once for a found record, never while
// scrolling.
#include "app/record_view.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "charset/char_width.h"
#include "charset/screen_code_page.h"
#include "charset/utf8.h"
#include "isis/record_reader.h"
#include "present/record_display.h"
#include "present/record_lines.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/screen_cell.h"
#include "screen/screen_writer.h"

namespace {

constexpr int kMaxMarked = 64;
constexpr uint8_t kMarkColour = colour::kName;  // yellow on brown, like the MFN position
constexpr uint8_t kMoreAbove = 0x1E;  // ▲
constexpr uint8_t kMoreBelow = 0x1F;  // ▼
constexpr int kMarksRow = 25;
constexpr int kMarksColumn = 62;
// Rows shown above a found row, so that it is seen in its place and not under the status word.
constexpr int32_t kRowsAboveFound = 3;

struct ViewState {
  RowStore rows;
  int32_t top;
  int marked;
  int64_t mark_row[kMaxMarked];  // rows of the listing, from 0
  uint8_t mark_column[kMaxMarked];
};

ViewState g_view;

// Every listing of a record the reader can hold is kept whole (see row_store.h).
static_assert(kRowStoreRows >= 2 + kFieldDataSize + 8 * kMaxDirectoryEntries);

// The console's cursor as the listing moves it, over a page without a bottom: rows from 0.
// Notes where the bytes of one group's text land: those from `from` up to `to` (bytes of the
// group text, from 0) and the group's tag.
class PlaceSink {
 public:
  PlaceSink(int group, int32_t from, int32_t to, bool utf8) : group_(group), from_(from), to_(to), utf8_(utf8) {}

  void Write(const ShortText& text) {
    switch (state_) {
      case State::kTagNext:
        state_ = State::kAfterTag;
        for (int i = 0; i < text.length; ++i) Put(text.bytes[i], seen_ == group_ && !text_found_);
        return;
      case State::kPieces:
        for (int i = 0; i < text.length;) {
          // In UTF-8 a character takes the cells the console gives it (none for a combining
          // mark, two for a wide one); every other byte one cell, as written.
          int length = 1;
          int width = -1;
          if (utf8_) {
            const Utf8Char c = DecodeUtf8(text.bytes + i, static_cast<size_t>(text.length - i));
            if (c.well_formed && c.length > 1) {
              length = c.length;
              width = CharacterWidth(c.code_point);
            }
          }
          bool wanted = false;
          for (int k = 0; k < length; ++k) {
            wanted = wanted || (seen_ == group_ && offset_ + k >= from_ && offset_ + k < to_);
          }
          if (wanted && !text_found_) {
            text_found_ = true;
            marked_ = 0;  // the text's own cells replace the tag's
          }
          if (width < 0) {
            for (int k = 0; k < length; ++k) {
              Put(text.bytes[i + k], seen_ == group_ && offset_ + k >= from_ && offset_ + k < to_);
            }
          } else if (width > 0) {
            if (width == 2 && column_ == kScreenColumns) Put(' ', false);
            Put('x', wanted);
            if (width == 2) Put(' ', wanted);
          }
          offset_ += length;
          i += length;
        }
        return;
      default:
        for (int i = 0; i < text.length; ++i) Put(text.bytes[i], false);
        return;
    }
  }

  void Write(std::string_view text) {
    // The listing's own pieces tell where a group begins and where its text runs.
    if (text == "  ") {
      ++seen_;
      offset_ = 0;
      state_ = State::kTagNext;
    } else if (text == ": " && state_ == State::kAfterTag) {
      state_ = State::kPieces;
    } else if (text == "." && state_ == State::kPieces) {
      state_ = State::kOther;
    }
    for (char c : text) Put(static_cast<uint8_t>(c), false);
  }

  void WriteCutMark() {
    if (state_ == State::kPieces) state_ = State::kOther;
    Put(kCutMark, false);
  }

  void LineEnd() {
    Put(13, false);
    Put(10, false);
  }

  bool text_found() const { return text_found_; }
  int marked() const { return marked_; }
  int64_t row(int i) const { return rows_[i]; }
  uint8_t column(int i) const { return columns_[i]; }

 private:
  enum class State { kOther, kTagNext, kAfterTag, kPieces };

  void Put(uint8_t byte, bool note) {
    switch (byte) {
      case 7:
        return;
      case 8:
        if (column_ > 1) --column_;
        return;
      case 10:
        ++row_;
        return;
      case 13:
        column_ = 1;
        return;
      default:
        break;
    }
    if (note && marked_ < kMaxMarked) {
      rows_[marked_] = row_;
      columns_[marked_] = static_cast<uint8_t>(column_);
      ++marked_;
    }
    if (column_ >= kScreenColumns) {
      column_ = 1;
      ++row_;
    } else {
      ++column_;
    }
  }

  int group_;
  int32_t from_;
  int32_t to_;
  bool utf8_;
  State state_ = State::kOther;
  int seen_ = 0;
  int32_t offset_ = 0;
  int64_t row_ = 0;
  int column_ = 1;
  bool text_found_ = false;
  int marked_ = 0;
  int64_t rows_[kMaxMarked] = {};
  uint8_t columns_[kMaxMarked] = {};
};

int32_t Clamp(int64_t value, int32_t low, int32_t high) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
}

}  // namespace

void ShowAndKeepRecord(const DatabaseHandle& db) {
  ClearRows(g_view.rows);
  ConsoleKeepScrolledRows(&g_view.rows);
  ShowRecord(db);
  ConsoleKeepScrolledRows(nullptr);
  const uint8_t* page = DisplayedPage(Pc());
  const CellText* text = DisplayedImage(Pc())->text;
  for (int r = 0; r < kScreenRows; ++r) {
    if (CharacterLayerOn()) {
      KeepRow(g_view.rows, page + r * kRowBytes, text + r * kScreenColumns);
    } else {
      KeepRow(g_view.rows, page + r * kRowBytes);
    }
  }
  g_view.top = ViewBottom();
  g_view.marked = 0;
}

int32_t KeptRowCount() { return g_view.rows.count; }
int32_t ViewTop() { return g_view.top; }
int32_t ViewBottom() { return std::max(0, g_view.rows.count - kScreenRows); }
bool ViewAtBottom() { return g_view.top >= ViewBottom(); }

bool MoveView(int32_t top) {
  const int32_t moved = Clamp(top, 0, ViewBottom());
  if (moved == g_view.top) return false;
  g_view.top = moved;
  return true;
}

void DrawView() {
  ScreenImage* screen = DisplayedImage(Pc());
  for (int r = 0; r < kScreenRows; ++r) {
    const uint8_t* row = KeptRow(g_view.rows, g_view.top + r);
    if (row != nullptr) std::memcpy(screen->cells + r * kRowBytes, row, kRowBytes);
    // The row's letters come back with its bytes.
    if (CharacterLayerOn()) {
      const CellText* text = KeptRowText(g_view.rows, g_view.top + r);
      for (int c = 0; c < kScreenColumns; ++c) {
        screen->text[r * kScreenColumns + c] = text != nullptr && row != nullptr ? text[c] : CellText{};
      }
    }
  }
  const uint8_t attribute = ColourAttribute(kMarkColour);
  for (int i = 0; i < g_view.marked; ++i) {
    const int64_t kept = g_view.mark_row[i] - g_view.rows.dropped;
    const int64_t screen_row = kept - g_view.top + 1;
    if (screen_row >= 1 && screen_row <= kScreenRows) {
      PutAttribute(screen, static_cast<int>(screen_row), g_view.mark_column[i], attribute);
    }
  }
}

void DrawViewMarks() {
  if (ViewAtBottom()) return;
  ShortText marks;
  AppendChar(marks, g_view.top > 0 ? kMoreAbove : ' ');
  AppendChar(marks, kMoreBelow);
  WriteAt(kMarksRow, kMarksColumn, marks, kMarkColour, VideoBuffer);
}

bool MarkFieldBytes(const DatabaseHandle& db, int field, int32_t offset, int32_t count) {
  g_view.marked = 0;
  const int fields = FieldCount(db);
  if (field < 1 || field > fields) return false;
  // The group that lists the field, and where the field's text begins in the group's text:
  // neighbouring fields of one tag are joined by "; ", the whole cut at 255 bytes.
  int group = 0;
  int32_t at = 0;
  for (int i = 1; i <= field; ++i) {
    const bool joined = i > 1 && db.Fields.Entries[i - 2].Tag == db.Fields.Entries[i - 1].Tag;
    if (!joined) {
      ++group;
      at = 0;
    } else {
      at += 2;
    }
    if (i < field) at += TextLength(FieldText(static_cast<uint8_t>(i), db));
  }
  const int64_t from = static_cast<int64_t>(at) + offset;
  const int64_t to = std::min<int64_t>(from + count, kShortTextCapacity);
  // Listed as ShowRecord lists it: in UTF-8 the pieces are cut between characters.
  const bool utf8 = ScreenCodePageInUse().kind == CodePageKind::kUtf8;
  PlaceSink sink(group, static_cast<int32_t>(std::min<int64_t>(from, kShortTextCapacity)), static_cast<int32_t>(to), utf8);
  ListRecordLines(db, sink, utf8 ? TextCut::kUtf8 : TextCut::kBytes);
  for (int i = 0; i < sink.marked(); ++i) {
    g_view.mark_row[i] = sink.row(i);
    g_view.mark_column[i] = sink.column(i);
  }
  g_view.marked = sink.marked();
  if (g_view.marked > 0) {
    const int64_t first = g_view.mark_row[0] - g_view.rows.dropped;
    MoveView(Clamp(first - kRowsAboveFound, 0, ViewBottom()));
    g_view.top = Clamp(first - kRowsAboveFound, 0, ViewBottom());
  }
  return sink.text_found();
}

void ClearMark() { g_view.marked = 0; }
int MarkedCells() { return g_view.marked; }
int32_t MarkedRow() { return g_view.marked > 0 ? static_cast<int32_t>(g_view.mark_row[0] - g_view.rows.dropped) : -1; }
int MarkedColumn() { return g_view.marked > 0 ? g_view.mark_column[0] : 0; }
