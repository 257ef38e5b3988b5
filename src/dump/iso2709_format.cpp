#include "dump/iso2709_format.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

constexpr char kFieldEnd = '\x1E';
constexpr char kRecordEnd = '\x1D';
constexpr size_t kLeaderBytes = 24;
constexpr size_t kEntryBytes = 12;
constexpr size_t kMostFieldBytes = 9999;    // four digits, the terminator counted
constexpr size_t kMostRecordBytes = 99999;  // five digits

// The record is put together here before a byte of it is written: its lengths are known only
// at the end. One buffer a thread, kept from record to record.
struct IsoScratch {
  std::string data;
  std::string directory;
  std::string record;
};

void PutDigits(std::string& out, size_t value, int digits) {
  char text[8];
  for (int k = digits - 1; k >= 0; --k) {
    text[k] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(text, static_cast<size_t>(digits));
}

bool HoldsSeparator(const std::string& text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x1D' || c == '\x1E' || c == '\x1F') return true;
  }
  return false;
}

// The fields left out of one record, by cause, for its one line.
struct LeftOut {
  DumpNote note;
  std::string lists[static_cast<size_t>(NoteKind::kCount)];

  void Add(NoteKind kind, int16_t tag, const std::string& more = {}) {
    std::string& list = lists[static_cast<size_t>(kind)];
    list += (list.empty() ? "" : ", ") + std::to_string(tag) + more;
    ++note.fields[static_cast<size_t>(kind)];
  }

  // "left out fields with a tag above 999: 1101, 3008; of more than 9999 bytes: 200 (12001)"
  bool Said() {
    static constexpr const char* kCauses[] = {"with a tag above 999", "of more than 9999 bytes",
                                              "holding a byte 1Dh, 1Eh or 1Fh"};
    for (size_t k = 0; k < std::size(lists); ++k) {
      if (lists[k].empty()) continue;
      note.text += note.text.empty() ? "left out fields " : "; fields ";
      note.text += std::string(kCauses[k]) + ": " + lists[k];
    }
    return !note.text.empty();
  }
};

void PutLines(const std::string& record, OutputBuffer& out) {
  for (size_t at = 0; at < record.size(); at += kIsoLineWidth) {
    const size_t n = std::min<size_t>(kIsoLineWidth, record.size() - at);
    PutBytes(out, record.data() + at, n);
    PutBytes(out, "\r\n", 2);
  }
}

}  // namespace

void PutIsoRecord(int32_t mfn, RecordStatus status, const WholeRecord& record, const TextEncoder& encoder,
                  bool lines, DumpNotes* notes, OutputBuffer& out) {
  if (status == 2 || status == 3) return;
  thread_local IsoScratch scratch;
  std::string& data = scratch.data;
  std::string& directory = scratch.directory;
  data.clear();
  directory.clear();
  LeftOut left_out;
  left_out.note.mfn = mfn;
  for (const WholeField& field : record.fields) {
    if (field.tag < 0 || field.tag > 999) {
      left_out.Add(NoteKind::kTagOutOfRange, field.tag);
      continue;
    }
    const size_t start = data.size();
    AppendFieldText(encoder, field.bytes, static_cast<size_t>(field.length), &data);
    const size_t length = data.size() - start + 1;
    if (HoldsSeparator(data, start)) {
      data.resize(start);
      left_out.Add(NoteKind::kFieldHoldsMark, field.tag);
      continue;
    }
    if (length > kMostFieldBytes) {
      data.resize(start);
      left_out.Add(NoteKind::kFieldTooLong, field.tag, " (" + std::to_string(length) + ")");
      continue;
    }
    data += kFieldEnd;
    PutDigits(directory, static_cast<size_t>(field.tag), 3);
    PutDigits(directory, length, 4);
    PutDigits(directory, start, 5);  // below 99999 whenever the record fits
  }
  const size_t base = kLeaderBytes + directory.size() + 1;
  const size_t total = base + data.size() + 1;
  if (total > kMostRecordBytes) {
    if (notes != nullptr) {
      DumpNote whole;
      whole.mfn = mfn;
      whole.record_left_out = true;
      whole.text = "left out, its " + std::to_string(total) + " bytes are more than the 99999 of ISO 2709";
      AddNote(*notes, std::move(whole));
    }
    return;
  }
  if (notes != nullptr && left_out.Said()) AddNote(*notes, std::move(left_out.note));
  std::string& whole = scratch.record;
  whole.clear();
  PutDigits(whole, total, 5);
  whole += status == 1 ? 'd' : 'n';
  whole += "   ";
  whole += encoder.encoding == DumpEncoding::kRaw ? ' ' : 'a';
  whole += "00";
  PutDigits(whole, base, 5);
  whole += "   4500";
  whole += directory;
  whole += kFieldEnd;
  whole += data;
  whole += kRecordEnd;
  if (lines) {
    PutLines(whole, out);
  } else {
    PutBytes(out, whole.data(), whole.size());
  }
}
