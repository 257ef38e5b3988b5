#include "dump/listing_format.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "dump/number_rows.h"
#include "present/record_lines.h"

namespace {

// Field bytes read in place are converted where they lie in the window, and a joined group
// where it lies.
static_assert(kWindowPadding >= kEncodeSlack && record_lines_detail::kJoinedPadding >= kEncodeSlack);

// How the listing's field bytes are converted, settled once a record instead of once a piece:
// through the code page's rows, checked as UTF-8, or as they are.
enum class ListingWay : uint8_t { kTable, kUtf8, kRaw };

// "  " and a tag of up to four digits and ": " in one row of eight bytes, for the line that
// starts each group: one move instead of three.
constexpr TagRows kTagPrefixes = MakeTagRows("  ", ": ");

// The browser's listing lines straight into room reserved in the output buffer for the whole
// record, in the chosen encoding. Field bytes from the read window can be read past their end
// as the conversion needs; those of the handle's field table are copied first.
template <bool kPaddedInput, ListingWay kWay>
struct ReservedSink {
  const TextEncoder& encoder;
  char* at;
  // The listing's own texts are ASCII.
  void Write(std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  }
  void Write(const uint8_t* bytes, size_t count) {
    if constexpr (kPaddedInput) {
      at = Encode(bytes, count);
    } else {
      uint8_t padded[kShortTextCapacity + kEncodeSlack] = {};
      std::memcpy(padded, bytes, count);  // a piece of a group: at most 255 bytes
      at = Encode(padded, count);
    }
  }
  void WriteNumber(int32_t value) { at = WriteDecimal(at, value); }
  void WriteTagPrefix(int16_t tag) {
    if (tag < 0 || tag >= 10000) {
      Write(std::string_view("  "));
      WriteNumber(tag);
      Write(std::string_view(": "));
      return;
    }
    std::memcpy(at, kTagPrefixes.text[tag], 8);
    at += kTagPrefixes.length[tag];
  }
  void LineEnd() { *at++ = '\n'; }
  void WriteGroupEndLine(bool cut) {
    if (cut) {
      WriteCutMark();
      LineEnd();
      return;
    }
    std::memcpy(at, ".\n", 2);
    at += 2;
  }
  // The screen's mark of a cut group: written as a field's control byte is, its glyph (or with
  // raw the byte itself, as on the screen).
  void WriteCutMark() {
    static const uint8_t kMark[1 + kEncodeSlack] = {kCutMark};
    at = Encode(kMark, 1);
  }
  char* Encode(const uint8_t* bytes, size_t count) const { return EncodeAt(encoder, bytes, count, at); }
  // EncodeListingText, its way known.
  [[gnu::always_inline]] static char* EncodeAt(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* to) {
    using text_blocks::Shape;
    if constexpr (kWay == ListingWay::kRaw) {
      return text_blocks::CopyRaw(bytes, count, to);
    } else if constexpr (kWay == ListingWay::kUtf8) {
      return text_blocks::EncodeUtf8InPlace<Shape::kListing>(encoder.listing, encoder.listing_length, encoder, bytes, count, to);
    } else {
      return text_blocks::EncodeThroughTable<Shape::kListing>(encoder.listing, encoder.listing_length, bytes, count, to);
    }
  }
};

constexpr TextCut CutOf(ListingWay way) { return way == ListingWay::kUtf8 ? TextCut::kUtf8 : TextCut::kBytes; }

// A record read in place, as the browser's field table would hold it. Held by value, its
// numbers in registers: a reference to the record was read again from memory at every field,
// since every byte the listing writes might have changed it.
struct InPlaceFields {
  // In the read window, which is padded.
  static constexpr bool kReadablePast = true;
  const WholeField* fields;
  int count;
  int32_t listed_bytes;
  int Count() const { return count; }
  ListedField Field(int i) const {
    const WholeField& f = fields[i - 1];
    return ListedField{f.tag, f.bytes, f.listed, f.listed_cut};
  }
};

// The most a record's lines can take: each field's bytes at the widest, its "; ", and the
// group's own texts for up to five lines (255 bytes make four pieces and the end line).
constexpr size_t MostListingBytes(size_t field_count, size_t field_bytes) {
  return 64 + kListingWidest * (field_bytes + 2 * field_count) + 64 * field_count + kEncodeSlack;
}
size_t MostListingBytes(const InPlaceFields& fields) {
  // The listed fields take no more of the table than the reading counted.
  return MostListingBytes(static_cast<size_t>(fields.Count()), static_cast<size_t>(fields.listed_bytes));
}
size_t MostListingBytes(const TableFields& fields) {
  size_t bytes = 0;
  const int count = fields.Count();
  for (int i = 1; i <= count; ++i) bytes += static_cast<size_t>(fields.Field(i).length);
  return MostListingBytes(static_cast<size_t>(count), bytes);
}

// The handle's field table (a record the reader read), whose bytes are copied before they are
// converted. Flattened, so that the sink and the field view live in registers rather than in
// memory that every byte written might alias.
template <ListingWay kWay>
[[gnu::flatten]] void PutTableLines(int32_t mfn, const TableFields fields, const TextEncoder& encoder,
                                    OutputBuffer& out) {
  // At most 200 fields of 255 bytes: well within the buffer's least capacity.
  char* const begin = ReserveOutput(out, MostListingBytes(fields));
  ReservedSink<false, kWay> sink{encoder, begin};
  // A UTF-8 listing cuts its lines between characters, as the browser's screen does.
  ListFieldLines(mfn, fields, sink, CutOf(kWay));
  CommitOutput(out, static_cast<size_t>(sink.at - begin));
}

// Any group of a record read in place but a lone short field, from `field` on; returns the
// field after the group. Out of the loop below, so that the loop keeps its few values in
// registers. Two more kinds of group are written here without the general group's steps, as
// ListFieldGroup writes them: fields of one tag whose joined text is shorter than a piece, each
// converted where it lies with "; " between (the same text: the conversions take a byte or a
// character at a time, and "; " never continues a UTF-8 sequence), and a lone field of a piece
// or more (at least 70 bytes) in pieces of 70 bytes, when its pieces are cut at bytes or its
// bytes are all one cell each.
template <ListingWay kWay>
[[gnu::noinline]] const WholeField* PutInPlaceGroup(const InPlaceFields& fields, const WholeField* field,
                                                   ReservedSink<true, kWay>& sink, uint8_t* joined) {
  using record_lines_detail::kPieceWidth;
  const WholeField* const first = fields.fields;
  const WholeField* const end = first + fields.count;
  const auto tag = static_cast<uint16_t>(field->tag);
  const WholeField* last = field;
  size_t length = static_cast<size_t>(field->listed);  // of the joined text, cut or not
  bool cut = field->listed_cut;
  while (last + 1 != end && last[1].tag == field->tag) {
    ++last;
    length += 2 + static_cast<size_t>(last->listed);
    cut = cut || last->listed_cut;
  }
  if (!cut && tag < 10000 && length < static_cast<size_t>(kPieceWidth)) {
    sink.WriteTagPrefix(field->tag);
    for (const WholeField* f = field;; ++f) {
      sink.at = ReservedSink<true, kWay>::EncodeAt(sink.encoder, f->bytes, static_cast<size_t>(f->listed), sink.at);
      if (f == last) break;
      sink.Write(std::string_view("; "));
    }
    sink.Write(std::string_view(".\n"));
    return last + 1;
  }
  if (!cut && tag < 10000 && last == field &&
      (kWay != ListingWay::kUtf8 || HoldsNoLeadByte(field->bytes, static_cast<size_t>(field->listed)))) {
    sink.WriteTagPrefix(field->tag);
    // Each full piece ends its line, and a text of exactly 70, 140 or 210 bytes a line of six
    // blanks and the "."; the field's bytes can be read past each piece, the last one's too.
    for (size_t start = 0;;) {
      const size_t piece = std::min(length - start, static_cast<size_t>(kPieceWidth));
      sink.at = ReservedSink<true, kWay>::EncodeAt(sink.encoder, field->bytes + start, piece, sink.at);
      start += piece;
      if (piece < static_cast<size_t>(kPieceWidth)) break;
      sink.Write(std::string_view("\n      "));
    }
    sink.Write(std::string_view(".\n"));
    return last + 1;
  }
  // The group's last field, counted from 1, is the next one's place counted from 0.
  return first + ListFieldGroup(fields, static_cast<int>(field - first) + 1, fields.count, sink, CutOf(kWay), joined);
}

// A record's status line, "--- MFN 12 ativo" and its line feed, written into room reserved with
// its lines: one reservation a record instead of five calls to the buffer.
constexpr size_t kStatusLineRoom = 48;  // "--- MFN ", twenty digits at the most, a row of 16
struct StatusLineEnd {
  char text[16];
  uint8_t length;
};
constexpr StatusLineEnd kStatusLineEnds[] = {
    {" ativo\n", 7}, {" inativo\n", 9}, {" apagado\n", 9}, {" ausente\n", 9}};

struct StatusLine {
  int32_t mfn;
  RecordStatus status;
};

char* WriteStatusLine(char* at, StatusLine line) {
  std::memcpy(at, "--- MFN ", 8);
  at = WriteDecimal(at + 8, line.mfn);
  const StatusLineEnd& end = kStatusLineEnds[line.status < 3 ? line.status : 3];
  std::memcpy(at, end.text, 16);
  return at + end.length;
}

// A record read in place. Most of its fields stand alone in their groups and are shorter
// than a piece: for each, its tag's prefix, its bytes and ".", as ListFieldGroup writes them,
// in a loop of its own (the general group's steps, sink and field view cost a field more than
// its text did); every other group goes to PutInPlaceGroup.
template <ListingWay kWay>
void PutInPlaceLines(StatusLine status, int32_t mfn, const InPlaceFields fields, const TextEncoder& encoder,
                     OutputBuffer& out) {
  using record_lines_detail::kPieceWidth;
  char* const begin = ReserveOutput(out, kStatusLineRoom + MostListingBytes(fields));
  ReservedSink<true, kWay> sink{encoder, WriteStatusLine(begin, status)};
  ListMfnLine(mfn, sink);
  uint8_t joined[record_lines_detail::kGroupBytes + record_lines_detail::kJoinedPadding];
  char* at = sink.at;
  const WholeField* const end = fields.fields + fields.count;
  for (const WholeField* field = fields.fields; field != end;) {
    const auto tag = static_cast<uint16_t>(field->tag);
    const bool alone = field + 1 == end || field[1].tag != field->tag;
    if (alone && field->listed < kPieceWidth && !field->listed_cut && tag < 10000) {
      std::memcpy(at, kTagPrefixes.text[tag], 8);
      at += kTagPrefixes.length[tag];
      // Even an empty field's bytes lie in the window, which can be read past them.
      at = ReservedSink<true, kWay>::EncodeAt(encoder, field->bytes, static_cast<size_t>(field->listed), at);
      std::memcpy(at, ".\n", 2);
      at += 2;
      ++field;
      continue;
    }
    sink.at = at;
    field = PutInPlaceGroup(fields, field, sink, joined);
    at = sink.at;
  }
  CommitOutput(out, static_cast<size_t>(at - begin));
}

void PutLines(int32_t mfn, const TableFields& fields, const TextEncoder& encoder, OutputBuffer& out) {
  switch (encoder.encoding) {
    case DumpEncoding::kUtf8: return PutTableLines<ListingWay::kUtf8>(mfn, fields, encoder, out);
    case DumpEncoding::kRaw: return PutTableLines<ListingWay::kRaw>(mfn, fields, encoder, out);
    default: return PutTableLines<ListingWay::kTable>(mfn, fields, encoder, out);
  }
}

void PutLines(StatusLine status, int32_t mfn, const InPlaceFields& fields, const TextEncoder& encoder,
              OutputBuffer& out) {
  switch (encoder.encoding) {
    case DumpEncoding::kUtf8: return PutInPlaceLines<ListingWay::kUtf8>(status, mfn, fields, encoder, out);
    case DumpEncoding::kRaw: return PutInPlaceLines<ListingWay::kRaw>(status, mfn, fields, encoder, out);
    default: return PutInPlaceLines<ListingWay::kTable>(status, mfn, fields, encoder, out);
  }
}

}  // namespace

void PutListingRecord(int32_t mfn, const DatabaseHandle& db, const WholeRecord& record, const TextEncoder& encoder,
                      OutputBuffer& out) {
  const StatusLine status{mfn, record.status};
  // The browser shows nothing at all for these two.
  const bool listed = record.status != 2 && record.status != 3;
  if (listed && record.in_place) {
    return PutLines(status, record.leader_mfn,
                    InPlaceFields{record.fields.data(), ListedFieldCount(record), record.listed_bytes}, encoder, out);
  }
  char* const begin = ReserveOutput(out, kStatusLineRoom);
  CommitOutput(out, static_cast<size_t>(WriteStatusLine(begin, status) - begin));
  if (listed) PutLines(db.Leader.Mfn, TableFields{db}, encoder, out);
}
