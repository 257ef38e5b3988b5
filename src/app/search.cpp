#include "app/search.h"

#include <algorithm>
#include <cstring>

#include "charset/screen_code_page.h"
#include "charset/utf8.h"
#include "editor/input_field.h"
#include "isis/record_reader.h"
#include "platform/cp437.h"
#include "platform/pc_keys.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/screen_writer.h"
#include "screen/windows.h"
#include "text/number_conversion.h"

namespace {

LastSearch g_last;
int64_t g_searched = 0;

// The dialog, in the manner of the MFN dialog: a window of one colour with its prompt and the
// input field, drawn over the record.
constexpr uint8_t kDialogTop = 18, kDialogLeft = 8, kDialogBottom = 23, kDialogRight = 73;
constexpr uint8_t kPromptRow = 19, kPromptColumn = 12;
constexpr uint8_t kFieldRow = 21, kFieldColumn = 11;

// The progress window, where the dialog stood.
constexpr uint8_t kProgressTop = 18, kProgressLeft = 20, kProgressBottom = 22, kProgressRight = 60;
// How often the clock and the keyboard are asked: every so many records.
constexpr int32_t kRecordsBetweenLooks = 64;
constexpr int32_t kProgressEveryMs = 100;
constexpr int32_t kDayMs = 24 * 3600 * 1000;
// EditField's results.
constexpr uint8_t kEmptiedByF2 = 2, kLeftByEsc = 3;

int32_t MillisecondsOfDay() {
  const TimeOfDay now = ConsoleTimeOfDay();
  return ((now.hour * 60 + now.minute) * 60 + now.second) * 1000 + now.hundredths * 10;
}

void DrawProgress(int32_t mfn) {
  ShortText text = MakeText("  Procurando... MFN ");
  Append(text, NumberText(mfn, 0));
  WriteAt(19, 22, PadRight(text, ' ', 37), colour::kMenu, VideoBuffer);
  ConsoleShow();
}

// True when the user pressed Esc; other keys pressed meanwhile are dropped.
bool EscPressed() {
  while (CurrentHost().KeyReady()) {
    const uint8_t key = ConsoleReadKey();
    if (key == 0) {
      ConsoleReadKey();  // the scan code of an extended key
      continue;
    }
    if (key == key::kEsc) return true;
  }
  return false;
}

}  // namespace

LastSearch& TheLastSearch() { return g_last; }
void ResetLastSearch() { g_last = LastSearch{}; }
int64_t RecordsSearched() { return g_searched; }

void PrepareNeedle(const ShortText& text, const FoldTable& fold, SearchNeedle* needle) {
  needle->length = text.length;
  for (int32_t i = 0; i < text.length; ++i) needle->folded[i] = fold.to[text.bytes[i]];
  needle->form_count = 0;
  if (text.length == 0) return;
  for (int b = 0; b < 256; ++b) {
    if (fold.to[b] != needle->folded[0]) continue;
    if (needle->form_count < kNeedleFormRoom) needle->forms[needle->form_count] = static_cast<uint8_t>(b);
    ++needle->form_count;
  }
}

ShortText SearchBytesOf(const ShortText& typed) {
  if (ScreenCodePageInUse().kind != CodePageKind::kUtf8) return typed;
  bool high = false;
  for (int i = 0; i < typed.length; ++i) high = high || typed.bytes[i] >= 0x80;
  if (!high) return typed;
  bool well_formed = true;
  for (int i = 0; i < typed.length && well_formed;) {
    const Utf8Char c = DecodeUtf8(typed.bytes + i, static_cast<size_t>(typed.length - i));
    well_formed = c.well_formed;
    i += c.length;
  }
  if (well_formed) return typed;
  // At most 60 letters of three bytes each: well within a ShortText.
  ShortText bytes;
  for (int i = 0; i < typed.length; ++i) {
    char utf8[4];
    const size_t n = EncodeUtf8(kCp437Glyph[typed.bytes[i]], utf8);
    if (bytes.length + n > kShortTextCapacity) break;
    for (size_t k = 0; k < n; ++k) bytes.bytes[bytes.length++] = static_cast<uint8_t>(utf8[k]);
  }
  return bytes;
}

namespace {

bool MatchesAt(const uint8_t* at, const SearchNeedle& needle, const FoldTable& fold) {
  for (int32_t k = 1; k < needle.length; ++k) {
    if (fold.to[at[k]] != needle.folded[k]) return false;
  }
  return true;
}

// The first place in `text` (of `count` bytes) where the needle starts, or -1. The first byte
// is looked for with memchr in each of its forms (one or two: a letter in both cases), which
// runs at memory speed; a first byte with more forms goes through the table byte by byte.
int32_t FindInText(const uint8_t* text, int32_t count, const SearchNeedle& needle, const FoldTable& fold) {
  const int32_t starts = count - needle.length + 1;
  if (starts <= 0) return -1;
  if (needle.form_count > 2) {
    for (int32_t at = 0; at < starts; ++at) {
      if (fold.to[text[at]] == needle.folded[0] && MatchesAt(text + at, needle, fold)) return at;
    }
    return -1;
  }
  const uint8_t* end = text + starts;
  auto next = [end](const uint8_t* from, uint8_t byte) {
    return static_cast<const uint8_t*>(std::memchr(from, byte, static_cast<size_t>(end - from)));
  };
  const uint8_t* a = next(text, needle.forms[0]);
  const uint8_t* b = needle.form_count == 2 ? next(text, needle.forms[1]) : nullptr;
  while (a != nullptr || b != nullptr) {
    const bool take_a = b == nullptr || (a != nullptr && a < b);
    const uint8_t* at = take_a ? a : b;
    if (MatchesAt(at, needle, fold)) return static_cast<int32_t>(at - text);
    if (at + 1 >= end) return -1;
    if (take_a) {
      a = next(at + 1, needle.forms[0]);
    } else {
      b = next(at + 1, needle.forms[1]);
    }
  }
  return -1;
}

}  // namespace

bool FindInRecord(const DatabaseHandle& db, const SearchNeedle& needle, const FoldTable& fold, int16_t* field,
                  int32_t* offset) {
  if (needle.length <= 0) return false;
  const int count = FieldCount(db);
  for (int i = 0; i < count; ++i) {
    const FieldEntry& entry = db.Fields.Entries[i];
    if (entry.Position < 1 || entry.Position > kFieldDataSize || entry.Length < needle.length) continue;
    // The field table holds at most its 8000 bytes, however long the entry says it is.
    const int32_t held = std::min<int32_t>(entry.Length, kFieldDataSize + 1 - entry.Position);
    const int32_t at = FindInText(db.Fields.Data + entry.Position - 1, held, needle, fold);
    if (at >= 0) {
      *field = static_cast<int16_t>(i + 1);
      *offset = at;
      return true;
    }
  }
  return false;
}

bool AskSearchText(ShortText& text) {
  OpenWindow(kDialogTop, kDialogLeft, kDialogBottom, kDialogRight, 1, 0, colour::kWindow, 0, VideoBuffer);
  WriteAt(kPromptRow, kPromptColumn, MakeText("  Procurar:  "), colour::kMenu, VideoBuffer);
  ShortText typed = text;
  // F2 empties the field and the dialog stays, so that a new text need not be typed over the
  // last one; Esc leaves the search alone, and so does a text of blanks only.
  uint8_t result;
  do {
    result = EditField(kFieldRow, kFieldColumn, kSearchTextLimit, kSearchTextLimit, colour::kMenu, '_', 1, typed);
  } while (result == kEmptiedByF2);
  GotoCell(25, 80);
  if (result == kLeftByEsc) return false;
  if (TextLength(TrimLeft(typed)) == 0) return false;
  text = typed;
  return true;
}

SearchOutcome SearchForward(DatabaseHandle& db, int32_t from, LastSearch& search) {
  const FoldTable& fold = SearchFold();
  SearchNeedle needle;
  PrepareNeedle(SearchBytesOf(search.text), fold, &needle);

  search.found_mfn = 0;
  search.field = 0;
  search.offset = 0;
  search.length = needle.length;
  search.reached = from - 1;
  g_searched = 0;
  OpenWindow(kProgressTop, kProgressLeft, kProgressBottom, kProgressRight, 1, 0, colour::kWindow, 0, VideoBuffer);
  WriteAt(21, 22, MakeText("  Esc interrompe"), colour::kWindow, VideoBuffer);
  DrawProgress(from);
  int32_t shown_at = MillisecondsOfDay();
  const int32_t next = NextMfn(db);
  int32_t until_look = kRecordsBetweenLooks;
  for (int32_t mfn = from; mfn >= 1 && mfn < next; ++mfn) {
    ReadRecord(mfn, false, db);
    ++g_searched;
    search.reached = mfn;
    int16_t field = 0;
    int32_t offset = 0;
    if (FindInRecord(db, needle, fold, &field, &offset)) {
      search.found_mfn = mfn;
      search.field = field;
      search.offset = offset;
      search.outcome = SearchOutcome::kFound;
      return search.outcome;
    }
    if (--until_look > 0) continue;
    until_look = kRecordsBetweenLooks;
    const int32_t now = MillisecondsOfDay();
    const int32_t since = (now - shown_at + kDayMs) % kDayMs;  // across midnight too
    if (since >= kProgressEveryMs) {
      DrawProgress(mfn);
      shown_at = now;
    }
    if (EscPressed()) {
      search.outcome = SearchOutcome::kStopped;
      return search.outcome;
    }
  }
  search.outcome = SearchOutcome::kNotFound;
  return search.outcome;
}
