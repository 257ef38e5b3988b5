#include "dump/dump_notes.h"

#include "isis/whole_record.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

constexpr size_t kLineBufferBytes = size_t{64} << 10;

void Plural(std::string& text, int64_t count, const char* one, const char* many) {
  text += std::to_string(count);
  text += count == 1 ? one : many;
}

void SendLines(DumpNotes& notes) {
  if (notes.err == nullptr || notes.lines.empty()) return;
  *notes.err << notes.lines;
  notes.lines.clear();
}

}  // namespace

void AddNoteLine(DumpNotes& notes, int64_t mfn, std::string_view text) {
  notes.lines += "zempo-dump: MFN ";
  notes.lines += std::to_string(mfn);
  notes.lines += ": ";
  notes.lines += text;
  notes.lines += '\n';
  if (notes.lines.size() >= kLineBufferBytes) SendLines(notes);
}

void MergeNotes(DumpNotes& into, DumpNotes& from) {
  for (const auto& [key, count] : from.counts) {
    NoteCount& sum = into.counts[key];
    sum.fields += count.fields;
    sum.records += count.records;
    sum.last_mfn = std::max(sum.last_mfn, count.last_mfn);
  }
  into.records_too_long += from.records_too_long;
  into.records_unread += from.records_unread;
  into.records_cut += from.records_cut;
  into.lines += from.lines;
  if (into.lines.size() >= kLineBufferBytes) SendLines(into);
  from.counts.clear();
  from.slots.Forget();
  from.records_too_long = 0;
  from.records_unread = 0;
  from.records_cut = 0;
  from.lines.clear();
}

void NoteRecordCut(DumpNotes& notes, int64_t mfn, int64_t claimed) {
  ++notes.records_cut;
  if (notes.verbose) {
    AddNoteLine(notes, mfn, "its fields claim " + std::to_string(claimed) + " bytes: cut at " +
                                std::to_string(kMostWholeRecordBytes >> 20) + " MiB");
  }
}

void PrintNotes(DumpNotes& notes, std::ostream& err) {
  static constexpr const char* kCauses[] = {
      "a tag above 999 or below 0",
      "more than 9999 bytes",
      "holding a byte 1Dh, 1Eh or 1Fh",
      "sets no leader position: not one ASCII character, a position the writer computes, or another one set it",
      "a data field without text",
      "a control character XML cannot hold",
  };
  static_assert(std::size(kCauses) == static_cast<size_t>(NoteKind::kCount));
  std::string text = std::move(notes.lines);
  notes.lines.clear();
  std::vector<uint32_t> keys;
  keys.reserve(notes.counts.size());
  for (const auto& entry : notes.counts) keys.push_back(entry.first);
  // By cause, then by tag as a number.
  std::sort(keys.begin(), keys.end(), [](uint32_t a, uint32_t b) {
    const auto tag = [](uint32_t key) { return static_cast<int16_t>(static_cast<uint16_t>(key & 0xFFFF)); };
    return (a >> 16) != (b >> 16) ? (a >> 16) < (b >> 16) : tag(a) < tag(b);
  });
  const std::string head = std::string("zempo-dump: ") + notes.format + ": ";
  for (const uint32_t key : keys) {
    const NoteCount& count = notes.counts[key];
    const auto kind = static_cast<NoteKind>(key >> 16);
    text += head + "tag " + std::to_string(static_cast<int16_t>(static_cast<uint16_t>(key & 0xFFFF))) + ": ";
    Plural(text, count.fields, " field", " fields");
    text += kind == NoteKind::kControlReplaced ? " written with U+FFFD" : " left out";
    text += ", in ";
    Plural(text, count.records, " record", " records");
    text += std::string(" (") + kCauses[static_cast<size_t>(kind)] + ")\n";
  }
  if (notes.records_too_long > 0) {
    text += head;
    Plural(text, notes.records_too_long, " record", " records");
    text += " left out (more than the 99999 bytes of ISO 2709)\n";
  }
  if (notes.records_cut > 0) {
    text += head;
    Plural(text, notes.records_cut, " record", " records");
    text += " cut at " + std::to_string(kMostWholeRecordBytes >> 20) +
            " MiB of field text (their directories claim more, as a damaged one does)\n";
  }
  if (notes.records_unread > 0) {
    text += "zempo-dump: missing from the output: ";
    Plural(text, notes.records_unread, " record", " records");
    text += " that could not be read\n";
  }
  notes.counts.clear();
  notes.slots.Forget();
  notes.records_too_long = 0;
  notes.records_unread = 0;
  notes.records_cut = 0;
  if (!text.empty()) err << text;
}
