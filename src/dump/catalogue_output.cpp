#include "dump/catalogue_output.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "charset/utf8.h"

namespace {

// What each thread keeps from record to record.
struct PftThread {
  FormatRun run;
  std::vector<FormatField> fields;
  std::string scratch;
  std::string text;
  std::vector<int32_t> tags;
};

PftThread& Thread() {
  thread_local PftThread state;
  return state;
}

// The text's bytes, `count` of them and kEncodeSlack readable after, as listing text.
void PutPiece(const TextEncoder& encoder, const uint8_t* bytes, size_t count, OutputBuffer& out) {
  // Pieces of at most 32 KiB, so that each fits the room the buffer always has.
  constexpr size_t kPiece = size_t{32} << 10;
  while (count > 0) {
    size_t n = std::min(count, kPiece);
    // A UTF-8 text is cut between characters.
    if (encoder.encoding == DumpEncoding::kUtf8) {
      while (n < count && n > 0 && (bytes[n] & 0xC0) == 0x80) --n;
      if (n == 0) n = std::min(count, kPiece);
    }
    char* const begin = ReserveOutput(out, kListingWidest * n + kEncodeSlack);
    CommitOutput(out, static_cast<size_t>(EncodeListingText(encoder, bytes, n, begin) - begin));
    bytes += n;
    count -= n;
  }
}

}  // namespace

bool PrepareCatalogueOutput(const DatabaseHandle& db, const TextEncoder& encoder, std::string_view language,
                            bool pft, std::string_view choice, bool html_text, CatalogueOutput* output,
                            std::string* problem) {
  std::string why;
  LoadCatalogue(db.MstFile.path, language, &output->catalogue, &why);
  output->html_text = html_text;
  output->pft = pft;
  // The code point of each byte from 80h up in the database's code page, from the encoder's
  // own text rows (UTF-8 of each byte).
  switch (encoder.encoding) {
    case DumpEncoding::kUtf8:
      output->charset = TextCharset{true, nullptr};
      break;
    case DumpEncoding::kRaw:
      output->charset = TextCharset{false, nullptr};
      break;
    default:
      for (int i = 0; i < 128; ++i) {
        const Utf8Char c = DecodeUtf8(reinterpret_cast<const uint8_t*>(encoder.text[0x80 + i]),
                                      encoder.text_length[0x80 + i]);
        output->high[i] = c.well_formed && c.code_point != 0xFFFD ? c.code_point : 0;
      }
      output->charset = TextCharset{false, output->high};
      break;
  }
  output->text_encoder = encoder;
  for (const char kept : {'\n', '\t', '\r'}) {
    const auto b = static_cast<uint8_t>(kept);
    std::memset(output->text_encoder.listing[b], 0, sizeof output->text_encoder.listing[b]);
    output->text_encoder.listing[b][0] = kept;
    output->text_encoder.listing_length[b] = 1;
  }
  if (!pft) return true;
  return ChooseDisplayFormat(output->catalogue, choice, &output->format, problem);
}

void PutPftRecord(int32_t mfn, const WholeRecord& record, const CatalogueOutput& output, DumpNotes* notes,
                  OutputBuffer& out) {
  if (record.status > 1) return;
  PftThread& thread = Thread();
  // The record's fields as the format reads them, written in place into a table that only
  // grows (FormatRecordOf's push_back a field cost more than the copy).
  const size_t count = record.fields.size();
  if (thread.fields.size() < count) thread.fields.resize(count);
  FormatField* fields = thread.fields.data();
  for (size_t i = 0; i < count; ++i) {
    const WholeField& f = record.fields[i];
    fields[i] = FormatField{f.tag, f.bytes, f.length};
  }
  FormatRecord r;
  r.mfn = mfn;
  r.active = record.status == 0;
  r.fields = fields;
  r.count = static_cast<int32_t>(count);
  thread.text.clear();
  FormatError error;
  const bool ok = RunDisplayFormat(output.format, r, output.html_text, output.charset, &thread.run, &thread.scratch,
                                   &thread.text, &error);
  if (!ok && notes != nullptr) AddNoteLine(*notes, mfn, "--pft: " + DescribeFormatError(error));
  const size_t size = thread.text.size();
  thread.text.append(kEncodeSlack, '\0');
  PutPiece(output.text_encoder, reinterpret_cast<const uint8_t*>(thread.text.data()), size, out);
}

void PutFieldNames(const WholeRecord& record, const CatalogueOutput& output, const TextEncoder& encoder,
                   OutputBuffer& out) {
  if (!output.catalogue.has_table || out.closed) return;
  // The record's line ends with "}\n", still in the buffer: the names go before them.
  if (out.used < 2 || std::memcmp(out.data.get() + out.used - 2, "}\n", 2) != 0) return;
  out.used -= 2;
  std::vector<int32_t>& tags = Thread().tags;
  tags.clear();
  for (const WholeField& field : record.fields) tags.push_back(field.tag);
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  PutText(out, ",\"names\":{");
  bool first = true;
  for (const int32_t tag : tags) {
    const FieldDefinition* field = FindField(output.catalogue.table, tag);
    if (field == nullptr || field->name.empty()) continue;
    if (!first) PutChar(out, ',');
    first = false;
    PutChar(out, '"');
    PutNumber(out, tag);
    PutText(out, "\":");
    PutJsonString(encoder, reinterpret_cast<const uint8_t*>(field->name.data()), field->name.size(), out);
  }
  PutText(out, "}}\n");
}
