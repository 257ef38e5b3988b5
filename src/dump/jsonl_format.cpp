#include "dump/jsonl_format.h"

#include "isis/record_reader.h"

const char* JsonStatusWord(RecordStatus status) {
  switch (status) {
    case 0: return "active";
    case 1: return "deleted";
    case 2: return "physically-deleted";
    default: return "absent";
  }
}

namespace {

bool IsSubfieldCode(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where the next mark "^x" begins at or after `from`, or `count`.
size_t NextMark(const uint8_t* bytes, size_t from, size_t count) {
  for (size_t i = from; i + 1 < count; ++i) {
    if (bytes[i] == '^' && IsSubfieldCode(bytes[i + 1])) return i;
  }
  return count;
}

void PutSubfields(const TextEncoder& encoder, const uint8_t* bytes, size_t count, OutputBuffer& out) {
  size_t mark = NextMark(bytes, 0, count);
  PutJsonString(encoder, bytes, mark, out);
  PutText(out, ",[");
  bool first = true;
  while (mark < count) {
    const size_t start = mark + 2;
    const size_t next = NextMark(bytes, start, count);
    if (!first) PutChar(out, ',');
    first = false;
    PutChar(out, '[');
    PutJsonString(encoder, bytes + mark + 1, 1, out);
    PutChar(out, ',');
    PutJsonString(encoder, bytes + start, next - start, out);
    PutChar(out, ']');
    mark = next;
  }
  PutChar(out, ']');
}

}  // namespace

void PutJsonRecord(int32_t mfn, const DatabaseHandle& db, const WholeRecord& record, const TextEncoder& encoder,
                   bool subfields, OutputBuffer& out) {
  PutText(out, "{\"mfn\":");
  PutNumber(out, mfn);
  PutText(out, ",\"status\":\"");
  PutText(out, JsonStatusWord(CurrentStatus(db)));
  PutText(out, "\",\"leader_mfn\":");
  PutNumber(out, db.Leader.Mfn);
  PutText(out, ",\"fields\":[");
  bool first = true;
  for (const WholeField& field : record.fields) {
    if (!first) PutChar(out, ',');
    first = false;
    PutChar(out, '[');
    PutNumber(out, field.tag);
    PutChar(out, ',');
    if (subfields) {
      PutSubfields(encoder, field.bytes, static_cast<size_t>(field.length), out);
    } else {
      PutJsonString(encoder, field.bytes, static_cast<size_t>(field.length), out);
    }
    PutChar(out, ']');
  }
  PutText(out, "]}\n");
}
