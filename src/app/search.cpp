#include "app/search.h"

#include <algorithm>
#include <cstring>

#include "app/text_scan.h"

#include "charset/screen_code_page.h"
#include "charset/utf8.h"
#include "editor/input_field.h"
#include "isis/record_reader.h"
#include "charset/cp437.h"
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
constexpr const char* kSearchProgress = "  Procurando... MFN ";
constexpr int32_t kDayMs = 24 * 3600 * 1000;
// EditField's results.
constexpr uint8_t kEmptiedByF2 = 2, kLeftByEsc = 3;

int32_t MillisecondsOfDay() {
  const TimeOfDay now = ConsoleTimeOfDay();
  return ((now.hour * 60 + now.minute) * 60 + now.second) * 1000 + now.hundredths * 10;
}


}  // namespace

void DrawSearchProgress(const char* label, int32_t mfn) {
  ShortText text = MakeText(label);
  Append(text, NumberText(mfn, 0));
  WriteAt(19, 22, PadRight(text, ' ', 37), colour::kMenu, VideoBuffer);
  ConsoleShow();
}

bool EscTyped() {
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

int32_t FindInBytes(const uint8_t* text, int32_t count, const SearchNeedle& needle, const FoldTable& fold) {
  return needle.length > 0 ? FindInText(text, count, needle, fold) : -1;
}

bool FindInRecord(const DatabaseHandle& db, const SearchNeedle& needle, const FoldTable& fold, int16_t* field,
                  int32_t* offset) {
  if (needle.length <= 0) return false;
  const int count = FieldCount(db);
  for (int i = 0; i < count; ++i) {
    const FieldEntry& entry = db.Fields.Entries[i];
    if (entry.Position < 1 || entry.Position > kFieldDataSize || entry.Length < needle.length) continue;
    // The field table holds at most its 8000 bytes, however long the entry says it is.
    const int32_t at = FindInText(HeldBytes(entry, db.Fields), HeldLength(entry), needle, fold);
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

namespace {

// The first pass over the master file. A record's field table is bytes of the file taken one
// after the other from the end of its directory on, at most kFieldDataSize of them (see
// GatherFields), so a record can hold the text only where the text stands in those bytes of
// the file. The file is read a megabyte at a time and every place of the text in it found at
// once; a record is read and compared as before only when a place falls in its field bytes.
// For a text that no record holds, the search is then one pass over the file. Records the
// pass cannot vouch for (near the file's end, where the reader meets zeros or a partial block)
// are read as before. The buffers are static: nothing is allocated while browsing.
constexpr int64_t kChunkBytes = 1 << 20;
// Leader and directory at the most (24 bytes and 32767 entries of 12) and the field bytes: what
// a record can reach from its first byte, so that a megabyte read from it always holds it.
static_assert(kLargestLeaderSize + int64_t{kLargestEntrySize} * INT16_MAX + kFieldDataSize < kChunkBytes);
constexpr int32_t kPlaceRoom = 4096;
// A record that stands before the megabyte held is read as before, until so many records have
// gone by since the last megabyte was read: a database whose records jump about the file costs
// at most a megabyte for that many records.
constexpr int32_t kRecordsBetweenMoves = 64;

struct FilePass {
  uint8_t bytes[kChunkBytes + kScanSlack];
  int64_t start;  // the file offset of bytes[0]; -1 when nothing is held
  int64_t count;  // bytes held
  int32_t places[kPlaceRoom];
  int32_t place_count;  // kPlaceRoom + 1: too many to keep, so every record here is read
  int32_t records_since_move;
};
FilePass g_pass;

bool PassHolds(int64_t from, int64_t to) {
  return g_pass.start >= 0 && from >= g_pass.start && to <= g_pass.start + g_pass.count;
}

// Makes the pass hold the file's bytes [from, to), `from` being a record's first byte: reads the
// megabyte from its block and finds the text's places in it. False when it cannot (the file
// could not be read there, or a record before the megabyte held came too soon after a move).
bool MovePassTo(DatabaseHandle& db, int64_t from, int64_t to, const SearchNeedle& needle, const FoldTable& fold,
                const ScanProbe& probe) {
  if (PassHolds(from, to)) return true;
  if (g_pass.start >= 0 && from < g_pass.start && g_pass.records_since_move < kRecordsBetweenMoves) return false;
  g_pass.start = -1;
  const int64_t block = from / kBlockSize;
  if (DosSeekRecord(&db.MstFile, block) != 0) return false;
  size_t got = 0;
  if (DosReadBytes(&db.MstFile, g_pass.bytes, kChunkBytes, &got) != 0) return false;
  std::memset(g_pass.bytes + got, 0, kScanSlack);
  g_pass.start = block * kBlockSize;
  g_pass.count = static_cast<int64_t>(got);
  g_pass.place_count = FindEveryPlace(g_pass.bytes, g_pass.count, needle, fold, probe, g_pass.places, kPlaceRoom);
  g_pass.records_since_move = 0;
  return PassHolds(from, to);
}

// Whether the record must be read and compared: false when it cannot hold the text. The
// cross-reference step is taken already (db.Status, RecordBlock, RecordPosition as ReadRecord
// leaves them).
bool AskPass(DatabaseHandle& db, const SearchNeedle& needle, const ScanProbe& probe, const FoldTable& fold) {
  if (db.Status > 1) return false;  // made up without fields: no file is read
  ++g_pass.records_since_move;
  // Where ReadHeader starts: the window position in the two blocks from RecordBlock on.
  const int64_t start = (static_cast<int64_t>(db.RecordBlock) - 1) * kBlockSize +
                        std::clamp<int32_t>(db.RecordPosition, 1, kWindowSize) - 1;
  // The whole blocks of the file, which the reader takes as they stand; a window of its own
  // to spare before the end, where it meets zeros or a partial block.
  const int64_t plain_end = db.MstSizeBytes / kBlockSize * kBlockSize - kWindowSize;
  const LayoutFacts& facts = FactsOf(db.Layout);
  if (start < 0 || start + facts.leader_size > plain_end) return true;
  if (!MovePassTo(db, start, start + facts.leader_size, needle, fold, probe)) return true;
  const uint8_t* const leader = g_pass.bytes + (start - g_pass.start);
  const int32_t entries = std::clamp<int32_t>(NumberIn(leader, facts.entry_count), INT16_MIN, INT16_MAX);
  if (entries <= 0) return false;  // no field is gathered
  // The field bytes: the text must start in them and end by their end.
  const int64_t data = start + facts.leader_size + int64_t{facts.entry_size} * entries;
  if (data + kFieldDataSize > plain_end) return true;
  if (!MovePassTo(db, start, data + kFieldDataSize, needle, fold, probe)) return true;
  if (g_pass.place_count > kPlaceRoom) return true;
  const int64_t first = data - g_pass.start;
  const int64_t last = first + kFieldDataSize - needle.length;
  const int32_t* const places = g_pass.places;
  const int32_t* const places_end = places + g_pass.place_count;
  const int32_t* const place = std::lower_bound(places, places_end, static_cast<int32_t>(first));
  return place != places_end && *place <= last;
}

}  // namespace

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
  DrawSearchProgress(kSearchProgress, from);
  int32_t shown_at = MillisecondsOfDay();
  const int32_t next = NextMfn(db);
  int32_t until_look = kRecordsBetweenLooks;
  const ScanProbe probe = ChooseProbe(needle, fold);
  g_pass.start = -1;
  for (int32_t mfn = from; mfn >= 1 && mfn < next; ++mfn) {
    ++g_searched;
    search.reached = mfn;
    bool read = true;
    if (probe.usable) {
      // The cross-reference step of ReadRecord, then the first pass's answer.
      LoadXrfBlock(LocateXrfEntry(mfn, db), db);
      DecodeXrfPointer(db.XrfEntry, db);
      read = AskPass(db, needle, probe, fold);
    }
    if (read) {
      ReadRecord(mfn, false, db);
      int16_t field = 0;
      int32_t offset = 0;
      if (FindInRecord(db, needle, fold, &field, &offset)) {
        search.found_mfn = mfn;
        search.field = field;
        search.offset = offset;
        search.outcome = SearchOutcome::kFound;
        return search.outcome;
      }
    }
    if (--until_look > 0) continue;
    until_look = kRecordsBetweenLooks;
    const int32_t now = MillisecondsOfDay();
    const int32_t since = (now - shown_at + kDayMs) % kDayMs;  // across midnight too
    if (since >= kProgressEveryMs) {
      DrawSearchProgress(kSearchProgress, mfn);
      shown_at = now;
    }
    if (EscTyped()) {
      search.outcome = SearchOutcome::kStopped;
      return search.outcome;
    }
  }
  search.outcome = SearchOutcome::kNotFound;
  return search.outcome;
}
