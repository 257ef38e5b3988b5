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

void PutJsonRecord(int32_t mfn, const DatabaseHandle& db, const WholeRecord& record, const TextEncoder& encoder,
                   OutputBuffer& out) {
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
    PutJsonString(encoder, field.bytes, static_cast<size_t>(field.length), out);
    PutChar(out, ']');
  }
  PutText(out, "]}\n");
}
