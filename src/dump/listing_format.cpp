#include "dump/listing_format.h"

#include <cstring>
#include <string_view>

#include "present/record_lines.h"

namespace {

// Field bytes read in place are converted where they lie in the window, and a joined group
// where it lies.
static_assert(kWindowPadding >= kEncodeSlack && record_lines_detail::kJoinedPadding >= kEncodeSlack);

// The browser's listing lines straight into room reserved in the output buffer for the whole
// record, in the chosen encoding. Field bytes from the read window can be read past their end
// as the conversion needs; those of the handle's field table are copied first.
template <bool kPaddedInput>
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
      at = EncodeListingText(encoder, bytes, count, at);
    } else {
      uint8_t padded[kShortTextCapacity + kEncodeSlack] = {};
      std::memcpy(padded, bytes, count);  // a piece of a group: at most 255 bytes
      at = EncodeListingText(encoder, padded, count, at);
    }
  }
  void WriteNumber(int32_t value) { at = WriteDecimal(at, value); }
  void LineEnd() { *at++ = '\n'; }
  // The screen's mark of a cut group: written as a field's control byte is, its glyph (or with
  // raw the byte itself, as on the screen).
  void WriteCutMark() {
    static const uint8_t kMark[1 + kEncodeSlack] = {kCutMark};
    at = EncodeListingText(encoder, kMark, 1, at);
  }
};

// A record read in place, as the browser's field table would hold it.
struct InPlaceFields {
  const WholeRecord& record;
  int Count() const { return ListedFieldCount(record); }
  ListedField Field(int i) const {
    const WholeField& f = record.fields[static_cast<size_t>(i - 1)];
    return ListedField{f.tag, f.bytes, f.listed, f.listed_cut};
  }
};

// The most a record's lines can take: each field's bytes at the widest, its "; ", and the
// group's own texts for up to five lines (255 bytes make four pieces and the end line).
template <class Fields>
size_t MostListingBytes(const Fields& fields) {
  size_t most = 64;
  const int count = fields.Count();
  for (int i = 1; i <= count; ++i) most += kListingWidest * (static_cast<size_t>(fields.Field(i).length) + 2) + 64;
  return most + kEncodeSlack;
}

template <bool kPaddedInput, class Fields>
void PutLines(int32_t mfn, const Fields& fields, TextCut cut, const TextEncoder& encoder, OutputBuffer& out) {
  // At most 200 fields of 255 bytes: well within the buffer's least capacity.
  char* const begin = ReserveOutput(out, MostListingBytes(fields));
  ReservedSink<kPaddedInput> sink{encoder, begin};
  ListFieldLines(mfn, fields, sink, cut);
  CommitOutput(out, static_cast<size_t>(sink.at - begin));
}

}  // namespace

const char* ListingStatusWord(RecordStatus status) {
  switch (status) {
    case 0: return "ativo";
    case 1: return "inativo";
    case 2: return "apagado";
    default: return "ausente";
  }
}

void PutListingRecord(int32_t mfn, const DatabaseHandle& db, const WholeRecord& record, const TextEncoder& encoder,
                      OutputBuffer& out) {
  const RecordStatus status = record.status;
  PutText(out, "--- MFN ");
  PutNumber(out, mfn);
  PutChar(out, ' ');
  PutText(out, ListingStatusWord(status));
  PutChar(out, '\n');
  // The browser shows nothing at all for these two.
  if (status == 2 || status == 3) return;
  // A UTF-8 listing cuts its lines between characters, as the browser's screen does.
  const TextCut cut = encoder.encoding == DumpEncoding::kUtf8 ? TextCut::kUtf8 : TextCut::kBytes;
  if (record.in_place) {
    PutLines<true>(record.leader_mfn, InPlaceFields{record}, cut, encoder, out);
  } else {
    PutLines<false>(db.Leader.Mfn, TableFields{db}, cut, encoder, out);
  }
}
