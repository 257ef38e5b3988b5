#include "dump/listing_format.h"

#include "present/record_lines.h"

namespace {

// The browser's listing lines, into the output buffer in the chosen encoding.
struct DumpSink {
  const TextEncoder& encoder;
  OutputBuffer& out;
  void Write(const ShortText& text) { PutListingText(encoder, text.bytes, text.length, out); }
  // The listing's own fixed texts are ASCII.
  void Write(std::string_view text) { PutText(out, text); }
  void LineEnd() { PutChar(out, '\n'); }
};

}  // namespace

const char* ListingStatusWord(RecordStatus status) {
  switch (status) {
    case 0: return "ativo";
    case 1: return "inativo";
    case 2: return "apagado";
    default: return "ausente";
  }
}

void PutListingRecord(int32_t mfn, const DatabaseHandle& db, const TextEncoder& encoder, OutputBuffer& out) {
  const RecordStatus status = CurrentStatus(db);
  PutText(out, "--- MFN ");
  PutNumber(out, mfn);
  PutChar(out, ' ');
  PutText(out, ListingStatusWord(status));
  PutChar(out, '\n');
  // The browser shows nothing at all for these two.
  if (status == 2 || status == 3) return;
  DumpSink sink{encoder, out};
  // A UTF-8 listing cuts its lines between characters, as the browser's screen does.
  ListRecordLines(db, sink, encoder.encoding == DumpEncoding::kUtf8 ? TextCut::kUtf8 : TextCut::kBytes);
}
