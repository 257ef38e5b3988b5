// The lines of a record's listing, written to any sink: the console for the browser, a plain
// output buffer for exports. A sink has Write(const ShortText&), Write(std::string_view) and
// LineEnd(). Only what the field table holds is listed: at most 255 bytes a group.
#pragma once

#include <string_view>

#include "isis/database.h"
#include "isis/record_reader.h"

namespace record_lines_detail {
constexpr int kPieceWidth = 70;
}

// "MFN : n." and one line group a field: neighbouring fields of one tag joined by "; ", texts
// of 70 and more cut into pieces of 70 (later pieces after six blanks), every group ended by
// ".". A text of exactly 70, 140 or 210 ends with a line of six blanks and the ".".
template <class Sink>
void ListRecordLines(const DatabaseHandle& db, Sink& sink) {
  using record_lines_detail::kPieceWidth;
  sink.Write(std::string_view("MFN : "));
  sink.Write(NumberText(db.Leader.Mfn, 0));
  sink.Write(std::string_view("."));
  sink.LineEnd();
  const int count = FieldCount(db);
  ShortText group;
  for (int i = 1; i <= count; ++i) {
    Append(group, FieldText(static_cast<uint8_t>(i), db));
    const int16_t tag = db.Fields.Entries[i - 1].Tag;
    if (i < count && db.Fields.Entries[i].Tag == tag) {
      Append(group, "; ");
      continue;
    }
    const int length = TextLength(group);
    sink.Write(std::string_view("  "));
    sink.Write(NumberText(tag, 0));
    sink.Write(std::string_view(": "));
    if (length < kPieceWidth) {
      sink.Write(group);
      sink.Write(std::string_view("."));
      sink.LineEnd();
    } else {
      for (int piece_start = 0;; piece_start += kPieceWidth) {
        const int rest = length - kPieceWidth - piece_start;
        if (piece_start > 0) sink.Write(std::string_view("      "));
        sink.Write(Substring(group, static_cast<uint8_t>(piece_start + 1), kPieceWidth));
        if (rest < 0) {
          sink.Write(std::string_view("."));
          sink.LineEnd();
          break;
        }
        sink.LineEnd();
      }
    }
    group.length = 0;
  }
}
