#include "dump/iso2709_format.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dump/number_rows.h"

namespace {

constexpr char kFieldEnd = '\x1E';
constexpr char kRecordEnd = '\x1D';
constexpr size_t kLeaderBytes = 24;
constexpr size_t kEntryBytes = 12;
constexpr size_t kMostFieldBytes = 9999;    // four digits, the terminator counted
constexpr size_t kMostRecordBytes = 99999;  // five digits

// A record that does not go straight into the output is put together here: one buffer a
// thread, kept from record to record, grown to the largest record met.
struct IsoScratch {
  std::vector<char> record;
};


// The fields left out of one record: counted once the record is written (a record left out
// whole counts as that alone), and with --verbose listed by cause for its one line. The first
// few in place, added without a call: records of the web system leave out their tags from 1000
// up, three or four a record; a record that leaves out more keeps the rest in a list.
struct LeftOut {
  struct Field {
    NoteKind kind;
    int16_t tag;
    size_t length;
  };
  static constexpr size_t kFew = 16;
  Field few[kFew];
  size_t count = 0;
  std::vector<Field> more;

  void Clear() {
    count = 0;
    more.clear();
  }
  void Add(NoteKind kind, int16_t tag, size_t length) {
    if (count < kFew) {
      few[count++] = Field{kind, tag, length};
    } else {
      more.push_back(Field{kind, tag, length});
    }
  }
  bool Empty() const { return count == 0; }
  // Each field left out, in the record's order.
  template <class Visit>
  void ForEach(Visit visit) const {
    for (size_t k = 0; k < count; ++k) visit(few[k]);
    for (const Field& field : more) visit(field);
  }

  // "left out fields with a tag above 999: 1101, 3008; of more than 9999 bytes: 200 (12001)"
  std::string Line() const {
    static constexpr const char* kCauses[] = {"with a tag above 999", "of more than 9999 bytes",
                                              "holding a byte 1Dh, 1Eh or 1Fh"};
    std::string text;
    for (size_t k = 0; k < std::size(kCauses); ++k) {
      std::string list;
      ForEach([&](const Field& field) {
        if (static_cast<size_t>(field.kind) != k) return;
        list += (list.empty() ? "" : ", ") + std::to_string(field.tag);
        if (field.kind == NoteKind::kFieldTooLong) list += " (" + std::to_string(field.length) + ")";
      });
      if (list.empty()) continue;
      text += text.empty() ? "left out fields " : "; fields ";
      text += std::string(kCauses[k]) + ": " + list;
    }
    return text;
  }
};

void PutLines(const char* record, size_t size, OutputBuffer& out) {
  for (size_t at = 0; at < size; at += kIsoLineWidth) {
    const size_t n = std::min<size_t>(kIsoLineWidth, size - at);
    PutBytes(out, record + at, n);
    PutBytes(out, "\r\n", 2);
  }
}

// Never a null pointer, even for nothing: a record without fields copies an empty directory.
char* Room(std::vector<char>& buffer, size_t size) {
  if (buffer.size() < size || buffer.empty()) buffer.resize(size > 0 ? size : 1);
  return buffer.data();
}

// What the record may take at most: the encoded text of every field and its terminator, and a
// directory entry for each field. The fields as read hold at least the bytes of those left
// (`field_bytes`), so no pass over the fields is needed; the fields the format has no tag for
// are left out however they read, and the data moves down over their entries' room once
// written (a move of the record's data, where the pass cost a dozen steps a field).
struct RecordRoom {
  size_t entries;
  size_t bytes;
};
RecordRoom MostRecordBytes(const WholeRecord& record) {
  const size_t entries = record.fields.size();
  const auto field_bytes = static_cast<size_t>(FieldBytesBound(record));
  return RecordRoom{entries, kLeaderBytes + kEntryBytes * entries + 1 + kListingWidest * field_bytes + entries + 1 +
                                 kEncodeSlack};
}

// Where the directory and data are written, and how far each got.
struct IsoBody {
  char* directory;  // room for an entry a field of a tag the format has
  char* data;       // after that room
  char* entry_end;
  char* data_end;
};

// How a record's texts are converted, settled once a record instead of once a field: through
// the code page's rows, checked as UTF-8, or as they are.
enum class IsoWay : uint8_t { kTable, kUtf8, kRaw };

// A field's text in the data, and whether it holds a separator.
template <IsoWay kWay>
[[gnu::always_inline]] inline char* EncodeField(const TextEncoder& encoder, const uint8_t* bytes, size_t count, char* out,
                                                bool* separators) {
  using text_blocks::Shape;
  if constexpr (kWay == IsoWay::kTable) {
    return text_blocks::EncodeThroughTable<Shape::kData, true>(encoder.text, encoder.text_length, bytes, count, out,
                                                               separators);
  } else {
    *separators = HoldsIsoSeparator(bytes, count);
    if constexpr (kWay == IsoWay::kUtf8) return text_blocks::EncodeUtf8Piece<Shape::kData>(encoder, bytes, count, out);
    return text_blocks::CopyRaw(bytes, count, out);
  }
}

// Every field that the format can carry, encoded into the data with its entry; the others
// are left out and listed in `left_out`.
template <IsoWay kWay>
void WriteFields(const WholeRecord& record, const TextEncoder& encoder, IsoBody* body, LeftOut* left_out) {
  char* d = body->data;
  char* entry = body->directory;
  const auto leave_out = [&](NoteKind kind, int16_t tag, size_t length = 0) { left_out->Add(kind, tag, length); };
  for (const WholeField& field : record.fields) {
    if (field.tag < 0 || field.tag > 999) {
      leave_out(NoteKind::kTagOutOfRange, field.tag);
      continue;
    }
    // The separators are ASCII: the text holds one exactly when the field's bytes do.
    const auto count = static_cast<size_t>(field.length);
    char* const start = d;
    bool separators = false;
    d = EncodeField<kWay>(encoder, field.bytes, count, d, &separators);
    if (separators) {
      d = start;
      leave_out(NoteKind::kFieldHoldsMark, field.tag);
      continue;
    }
    const auto length = static_cast<size_t>(d - start) + 1;
    if (length > kMostFieldBytes) {
      d = start;
      leave_out(NoteKind::kFieldTooLong, field.tag, length);
      continue;
    }
    *d++ = kFieldEnd;
    const auto offset = static_cast<size_t>(start - body->data);
    if (offset > kMostRecordBytes) {
      // The record is too long for the format whatever follows; its length decides below.
      entry += kEntryBytes;
      continue;
    }
    entry = WriteDirectoryEntry(entry, static_cast<size_t>(field.tag), length, offset);
  }
  body->entry_end = entry;
  body->data_end = d;
}

// The 24 bytes of the leader: lengths, status, coding, and the entry map.
void WriteLeader(char* at, size_t total, size_t base, RecordStatus status, const TextEncoder& encoder) {
  at = WriteFiveDigits(at, total);
  *at++ = status == 1 ? 'd' : 'n';
  std::memcpy(at, "   ", 3);
  at += 3;
  *at++ = encoder.encoding == DumpEncoding::kRaw ? ' ' : 'a';
  *at++ = '0';
  *at++ = '0';
  at = WriteFiveDigits(at, base);
  std::memcpy(at, "   4500", 7);
}

void NoteRecordTooLong(int32_t mfn, size_t total, DumpNotes* notes) {
  if (notes == nullptr) return;
  ++notes->records_too_long;
  if (notes->verbose) {
    AddNoteLine(*notes, mfn, "left out, its " + std::to_string(total) + " bytes are more than the 99999 of ISO 2709");
  }
}

void NoteLeftOut(int32_t mfn, const LeftOut& left_out, DumpNotes* notes) {
  if (notes == nullptr || left_out.Empty()) return;
  left_out.ForEach([&](const LeftOut::Field& field) { CountNote(*notes, field.kind, field.tag, mfn); });
  if (notes->verbose) AddNoteLine(*notes, mfn, left_out.Line());
}

}  // namespace

void PutIsoRecord(int32_t mfn, RecordStatus status, const WholeRecord& record, const TextEncoder& encoder,
                  bool lines, DumpNotes* notes, OutputBuffer& out) {
  if (status == 2 || status == 3) return;
  // The record is built where it is to stay: the directory right after the leader's place,
  // with room for an entry for every field of a tag from 0 to 999, and the data after that
  // room. A field left out for its text (a separator in it, too long) leaves its entry's room
  // empty; the data then moves down to close the gap, before the leader is written with the
  // lengths found.
  const RecordRoom most = MostRecordBytes(record);
  const size_t room = most.bytes;
  // Straight into the output, unless the record is to be cut into lines or might not fit
  // the output buffer's least room; then in the thread's own buffer first.
  const bool in_output = !lines && room <= kMinOutputBufferSize;
  thread_local IsoScratch scratch;
  char* const begin = in_output ? ReserveOutput(out, room) : Room(scratch.record, room);
  IsoBody body;
  body.directory = begin + kLeaderBytes;
  body.data = body.directory + kEntryBytes * most.entries + 1;
  // Kept from record to record; most records leave nothing out.
  thread_local LeftOut left_out;
  left_out.Clear();
  switch (encoder.encoding) {
    case DumpEncoding::kUtf8: WriteFields<IsoWay::kUtf8>(record, encoder, &body, &left_out); break;
    case DumpEncoding::kRaw: WriteFields<IsoWay::kRaw>(record, encoder, &body, &left_out); break;
    default: WriteFields<IsoWay::kTable>(record, encoder, &body, &left_out); break;
  }
  const auto directory_size = static_cast<size_t>(body.entry_end - body.directory);
  const auto data_size = static_cast<size_t>(body.data_end - body.data);
  const size_t base = kLeaderBytes + directory_size + 1;
  const size_t total = base + data_size + 1;
  if (total > kMostRecordBytes) return NoteRecordTooLong(mfn, total, notes);
  NoteLeftOut(mfn, left_out, notes);
  if (begin + base != body.data) std::memmove(begin + base, body.data, data_size);
  begin[base - 1] = kFieldEnd;
  begin[total - 1] = kRecordEnd;
  WriteLeader(begin, total, base, status, encoder);
  if (in_output) {
    CommitOutput(out, total);
  } else if (lines) {
    PutLines(begin, total, out);
  } else {
    PutBytes(out, begin, total);
  }
}
