#include "dump/record_range.h"

#include "dump/iso2709_format.h"
#include "dump/jsonl_format.h"
#include "dump/listing_format.h"
#include "isis/record_reader.h"
#include "platform/halt.h"

namespace {

int64_t WholeBytes(const WholeRecord& record) {
  int64_t bytes = 0;
  for (const WholeField& field : record.fields) bytes += field.length;
  return bytes;
}

}  // namespace

int64_t DumpRecords(int64_t from, int64_t to, const DumpOptions& options, DatabaseHandle& db, const MappedFile& mst,
                    const TextEncoder& encoder, WholeRecord& record, OutputBuffer& out, const TextBudget* budget) {
  int64_t mfn = from;
  try {
    for (; mfn <= to && !out.closed; ++mfn) {
      const auto m = static_cast<int32_t>(mfn);
      ReadRecord(m, false, db);
      if (options.active_only && CurrentStatus(db) != 0) continue;
      if (options.format == DumpFormat::kListing) {
        KeepTags(options.tags, &db);
        PutListingRecord(m, db, encoder, out);
      } else {
        GatherWholeFields(db, mst, &record);
        KeepTags(options.tags, &record);
        if (budget != nullptr && WholeBytes(record) > budget->record_bytes) return mfn;
        if (options.format == DumpFormat::kJsonLines) {
          PutJsonRecord(m, db, record, encoder, options.subfields, out);
        } else {
          PutIsoRecord(m, CurrentStatus(db), record, encoder, options.iso_lines, options.notes, out);
        }
      }
      if (budget != nullptr && out.text != nullptr && out.text->size() + out.used > budget->bytes) return mfn + 1;
    }
  } catch (const RunTimeError&) {
    // The records past this one are not the output's, whatever another thread read of them.
    if (options.notes != nullptr) NoteFailure(*options.notes, mfn);
    throw;
  }
  return mfn;
}
