// The lines of a record's listing, written to any sink: the console for the browser, a plain
// output buffer for exports. A sink has Write(const ShortText&), Write(std::string_view) and
// LineEnd(). Only what the field table holds is listed: at most 255 bytes a group.
#pragma once

#include <string_view>

#include "charset/text_cut.h"
#include "charset/utf8.h"
#include "isis/database.h"
#include "isis/record_reader.h"

namespace record_lines_detail {
constexpr int kPieceWidth = 70;

// Appends what fits of `text` to the group; false once something had to be left out, after
// which nothing more is appended. With UTF-8 a character that does not fit whole is left out
// whole, and so is a character at the end of a field that the reader cut inside it.
inline bool AppendToGroup(ShortText& group, const ShortText& text, bool cut_by_reader, TextCut cut) {
  const size_t count = cut_by_reader ? WholeCharacterBytes(text.bytes, text.length) : text.length;
  const size_t room = 255 - static_cast<size_t>(group.length);
  AppendBytes(group, text.bytes, FittingBytes(text.bytes, count, room, cut));
  return count <= room && !cut_by_reader;
}
}  // namespace record_lines_detail

// "MFN : n." and one line group a field: neighbouring fields of one tag joined by "; ", texts
// of 70 and more cut into pieces of 70 (later pieces after six blanks), every group ended by
// ".". A text of exactly 70, 140 or 210 ends with a line of six blanks and the ".". With
// TextCut::kUtf8 the pieces are 70 cells of characters, and no cut falls inside a character.
template <class Sink>
void ListRecordLines(const DatabaseHandle& db, Sink& sink, TextCut cut = TextCut::kBytes) {
  using record_lines_detail::kPieceWidth;
  sink.Write(std::string_view("MFN : "));
  sink.Write(NumberText(db.Leader.Mfn, 0));
  sink.Write(std::string_view("."));
  sink.LineEnd();
  const int count = FieldCount(db);
  ShortText group;
  bool open = true;  // nothing has been left out of the group yet
  for (int i = 1; i <= count; ++i) {
    const ShortText text = FieldText(static_cast<uint8_t>(i), db);
    if (cut == TextCut::kBytes) {
      Append(group, text);
    } else if (open) {
      const bool cut_by_reader = db.Fields.Entries[i - 1].Length > text.length;
      open = record_lines_detail::AppendToGroup(group, text, cut_by_reader, cut);
    }
    const int16_t tag = db.Fields.Entries[i - 1].Tag;
    if (i < count && db.Fields.Entries[i].Tag == tag) {
      if (cut == TextCut::kBytes) {
        Append(group, "; ");
      } else if (open) {
        open = record_lines_detail::AppendToGroup(group, MakeText("; "), false, cut);
      }
      continue;
    }
    const size_t length = static_cast<size_t>(TextLength(group));
    sink.Write(std::string_view("  "));
    sink.Write(NumberText(tag, 0));
    sink.Write(std::string_view(": "));
    // A text shorter than a piece is its own first piece; after a full piece the text goes
    // on, if only with the six blanks and the ".".
    for (size_t piece_start = 0;;) {
      const PieceEnd piece = NextPiece(group.bytes, length, piece_start, kPieceWidth, cut);
      if (piece_start > 0) sink.Write(std::string_view("      "));
      if (piece.end > piece_start) {
        sink.Write(Substring(group, static_cast<uint8_t>(piece_start + 1), static_cast<int16_t>(piece.end - piece_start)));
      }
      if (piece.end >= length && piece.cells < kPieceWidth) {
        sink.Write(std::string_view("."));
        sink.LineEnd();
        break;
      }
      sink.LineEnd();
      piece_start = piece.end;
    }
    group.length = 0;
    open = true;
  }
}
