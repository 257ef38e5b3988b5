// The lines of a record's listing, written to any sink: the console for the browser, a plain
// output buffer for exports. Only what the field table holds is listed: at most 255 bytes a
// group. The fields come from any view of the table (the browser's own table, or the export's
// record read in place with the table's limits), each as a pointer and a length into bytes
// that stay put while the record is listed, so that nothing is copied but the joined groups.
//
// A sink has Write(std::string_view) for the listing's own texts (plain ASCII), LineEnd(), and
// either Write(const ShortText&) for field bytes and numbers, or, to be spared the copies,
// Write(const uint8_t*, size_t) and WriteNumber(int32_t). Field bytes from a joined group are
// followed by kJoinedPadding readable bytes; elsewhere they are as the view gives them. A sink
// may also have WriteTagPrefix(int16_t), the "  tag: " that starts a group in one step,
// WriteCutMark(), and WriteGroupEndLine(bool cut), a group's end and line end in one step. A
// view of the fields whose bytes can all be read 32 bytes past their end says so with
// `static constexpr bool kReadablePast = true`: a joined group is then copied in whole blocks.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

#include "charset/text_cut.h"
#include "charset/utf8.h"
#include "isis/database.h"
#include "isis/record_reader.h"

// The end of a line group that does not hold the whole of its fields (a field longer than the
// 255 bytes the table hands out, or a joined group cut at 255): code page 437's "►" (10h)
// instead of the "." of a complete group, so that a cut value is never shown as if whole. The
// F view shows such fields whole. A byte below 20h is a glyph in every code page the screen and
// the export take (the export's listing writes those bytes as their glyphs), so the mark reads
// the same whatever the code page.
constexpr uint8_t kCutMark = 0x10;

namespace record_lines_detail {
constexpr int kPieceWidth = 70;
constexpr size_t kGroupBytes = 255;
// Readable zeros after a joined group's text: the export's conversion reads blocks of 32 past it.
constexpr size_t kJoinedPadding = 32;

template <class Sink>
void WriteGroupEnd(Sink& sink, bool cut) {
  if (!cut) {
    sink.Write(std::string_view("."));
  } else if constexpr (requires { sink.WriteCutMark(); }) {
    sink.WriteCutMark();
  } else {
    static const char kMark[] = {static_cast<char>(kCutMark)};
    sink.Write(std::string_view(kMark, 1));
  }
}

template <class Sink>
void WriteGroupEndLine(Sink& sink, bool cut) {
  if constexpr (requires { sink.WriteGroupEndLine(cut); }) {
    sink.WriteGroupEndLine(cut);
  } else {
    WriteGroupEnd(sink, cut);
    sink.LineEnd();
  }
}

// `count` bytes of a field into a joined group's copy, which has room for kJoinedPadding bytes
// past the group's 255: in blocks of 32 when the field can be read that far past its end.
template <class Fields>
void CopyIntoGroup(uint8_t* to, const uint8_t* from, size_t count) {
  static_assert(kJoinedPadding >= 32);
  if constexpr (requires { requires Fields::kReadablePast; }) {
    for (size_t k = 0; k < count; k += 32) std::memcpy(to + k, from + k, 32);
  } else {
    std::memcpy(to, from, count);
  }
}

template <class Sink>
void WriteFieldBytes(Sink& sink, const uint8_t* bytes, size_t count) {
  if constexpr (requires { sink.Write(bytes, count); }) {
    sink.Write(bytes, count);
  } else {
    sink.Write(MakeText(bytes, count));
  }
}

template <class Sink>
void WriteNumber(Sink& sink, int32_t value) {
  if constexpr (requires { sink.WriteNumber(value); }) {
    sink.WriteNumber(value);
  } else {
    sink.Write(NumberText(value, 0));
  }
}

// The next piece of a group: with kBytes plainly the next 70 bytes, without a call. With kUtf8
// a rest of fewer than 70 bytes is the last piece whole, also without a call: no character
// takes more cells than it has bytes (an ill-formed byte one, a wide character two of its
// three or four, a mark or a zero-width character at the start one of its two or three), so it
// cannot fill a piece; its cells are then given as its bytes, which the listing only compares
// with a full piece.
inline PieceEnd NextGroupPiece(const uint8_t* bytes, size_t count, size_t from, TextCut cut) {
  if (cut == TextCut::kBytes || count - from < static_cast<size_t>(kPieceWidth)) {
    const size_t end = std::min(count, from + kPieceWidth);
    return PieceEnd{end, static_cast<int>(end - from)};
  }
  return NextPiece(bytes, count, from, kPieceWidth, cut);
}
}  // namespace record_lines_detail

// A field as the listing takes it: its tag, the bytes the field table holds of it (at most
// 255), and whether the table cut the field there (its entry's length says more).
struct ListedField {
  int16_t tag;
  const uint8_t* bytes;
  int length;
  bool cut_by_reader;
};

// The browser's field table: FieldCount fields, each as FieldText gives it, without the copy.
struct TableFields {
  const DatabaseHandle& db;
  int Count() const { return FieldCount(db); }
  ListedField Field(int i) const {
    const FieldEntry& entry = db.Fields.Entries[i - 1];
    const int n = std::min<int>(HeldLength(entry), kShortTextCapacity);
    // Cut where the table hands out 255 bytes, or where its 8000 bytes ran out (the entry then
    // holds less than the directory says).
    const bool cut = entry.Length > n || db.DirEntries[i - 1].Length > entry.Length;
    return ListedField{entry.Tag, HeldBytes(entry, db.Fields), n, cut};
  }
};

// A record's first line, "MFN : n.".
template <class Sink>
void ListMfnLine(int32_t mfn, Sink& sink) {
  sink.Write(std::string_view("MFN : "));
  record_lines_detail::WriteNumber(sink, mfn);
  sink.Write(std::string_view("."));
  sink.LineEnd();
}

// One line group a field: neighbouring fields of one tag joined by "; ", texts of 70 and more
// cut into pieces of 70 (later pieces after six blanks), every group ended by "." (kCutMark
// when the group lost bytes). A text of exactly 70, 140 or 210 ends with a line of six blanks
// and the ".". With TextCut::kUtf8 the pieces are 70 cells of characters, and no cut falls
// inside a character: a character that does not fit the group whole is left out whole, and so
// is a character at the end of a field that the reader cut inside it, after which nothing more
// joins the group.
// This writes the group that starts with field `i` (of `count`) and returns the number of its
// last field; `joined` has room for kGroupBytes + kJoinedPadding bytes. A field alone in its
// group, shorter than a piece and not cut by the reader (most fields) is its tag's prefix, its
// bytes and ".": a caller may write such fields itself.
template <class Fields, class Sink>
int ListFieldGroup(const Fields& fields, int i, int count, Sink& sink, TextCut cut, uint8_t* joined) {
  using record_lines_detail::kGroupBytes;
  using record_lines_detail::kPieceWidth;
  using record_lines_detail::kJoinedPadding;
  // "; " between joined fields, readable as far past its end as any field.
  static constexpr uint8_t kJoinText[kJoinedPadding] = {';', ' '};
  {
    const ListedField first = fields.Field(i);
    const bool alone = i == count || fields.Field(i + 1).tag != first.tag;
    const uint8_t* group = first.bytes;
    size_t length = static_cast<size_t>(first.length);
    if (cut != TextCut::kBytes && first.cut_by_reader) length = WholeCharacterBytes(first.bytes, length);
    bool lost = first.cut_by_reader;  // the group shows less than its fields hold
    if (!alone) {
      // Joined in a copy of its own, cut at 255 bytes as the group's text always was.
      length = 0;
      bool open = true;  // nothing has been left out of the group yet
      lost = false;
      const auto append = [&](const uint8_t* bytes, size_t n, bool cut_by_reader) {
        const size_t asked = n;
        lost = lost || cut_by_reader;
        if (cut == TextCut::kBytes) {
          n = std::min(n, kGroupBytes - length);
        } else if (open) {
          const size_t whole = cut_by_reader ? WholeCharacterBytes(bytes, n) : n;
          const size_t room = kGroupBytes - length;
          open = whole <= room && !cut_by_reader;
          n = FittingBytes(bytes, whole, room, cut);
        } else {
          lost = true;
          return;
        }
        lost = lost || n < asked;
        record_lines_detail::CopyIntoGroup<Fields>(joined + length, bytes, n);
        length += n;
      };
      append(first.bytes, static_cast<size_t>(first.length), first.cut_by_reader);
      while (i < count && fields.Field(i + 1).tag == first.tag) {
        append(kJoinText, 2, false);
        ++i;
        const ListedField next = fields.Field(i);
        append(next.bytes, static_cast<size_t>(next.length), next.cut_by_reader);
      }
      std::memset(joined + length, 0, kJoinedPadding);
      group = joined;
    }
    if constexpr (requires { sink.WriteTagPrefix(first.tag); }) {
      sink.WriteTagPrefix(first.tag);  // the three pieces below in one
    } else {
      sink.Write(std::string_view("  "));
      record_lines_detail::WriteNumber(sink, first.tag);
      sink.Write(std::string_view(": "));
    }
    // A text shorter than a piece is its one line (as the loop below would find, by a longer
    // way: most groups are such).
    if (length < static_cast<size_t>(kPieceWidth)) {
      if (length > 0) record_lines_detail::WriteFieldBytes(sink, group, length);
      record_lines_detail::WriteGroupEndLine(sink, lost);
      return i;
    }
    // After a full piece the text goes on, if only with the six blanks and the ".".
    for (size_t piece_start = 0;;) {
      const PieceEnd piece = record_lines_detail::NextGroupPiece(group, length, piece_start, cut);
      if (piece_start > 0) sink.Write(std::string_view("      "));
      if (piece.end > piece_start) record_lines_detail::WriteFieldBytes(sink, group + piece_start, piece.end - piece_start);
      if (piece.end >= length && piece.cells < kPieceWidth) {
        record_lines_detail::WriteGroupEnd(sink, lost);
        sink.LineEnd();
        break;
      }
      sink.LineEnd();
      piece_start = piece.end;
    }
  }
  return i;
}

// "MFN : n." and the record's groups.
template <class Fields, class Sink>
void ListFieldLines(int32_t mfn, const Fields& fields, Sink& sink, TextCut cut = TextCut::kBytes) {
  ListMfnLine(mfn, sink);
  const int count = fields.Count();
  // More than a group holds, zeros after its text: sinks may read past the end.
  uint8_t joined[record_lines_detail::kGroupBytes + record_lines_detail::kJoinedPadding];
  for (int i = 1; i <= count; ++i) i = ListFieldGroup(fields, i, count, sink, cut, joined);
}

// The record just read into the handle, from its field table.
template <class Sink>
void ListRecordLines(const DatabaseHandle& db, Sink& sink, TextCut cut = TextCut::kBytes) {
  ListFieldLines(db.Leader.Mfn, TableFields{db}, sink, cut);
}
