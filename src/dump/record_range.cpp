#include "dump/record_range.h"

#include "dump/iso2709_format.h"
#include "dump/jsonl_format.h"
#include "dump/listing_format.h"
#include "dump/stop_signal.h"
#include "platform/halt.h"

namespace {

int64_t WholeBytes(const WholeRecord& record) {
  int64_t bytes = 0;
  for (const WholeField& field : record.fields) bytes += field.length;
  return bytes;
}

// The fields a listing shows of a record read in place, as KeepTags leaves the browser's table.
void KeepListedTags(const TagFilter& filter, WholeRecord* record) {
  if (filter.keep.empty()) return;
  int kept = 0;
  for (int i = 0; i < record->listed_count; ++i) {
    const WholeField& field = record->fields[static_cast<size_t>(i)];
    if (KeepsTag(filter, field.tag)) record->fields[static_cast<size_t>(kept++)] = field;
  }
  record->listed_count = kept;
}

}  // namespace

int64_t DumpRecords(int64_t from, int64_t to, const DumpOptions& options, DatabaseHandle& db, RecordWindows& windows,
                    const TextEncoder& encoder, WholeRecord& record, OutputBuffer& out, const TextBudget* budget) {
  int64_t mfn = from;
  try {
    // A stop signal ends the run here, between two records.
    for (; mfn <= to && !out.closed && StopSignal() == 0; ++mfn) {
      const auto m = static_cast<int32_t>(mfn);
      const bool listing = options.format == DumpFormat::kListing;
      if (budget == nullptr) {
        ReadWholeRecord(m, listing, db, windows, &record);
      } else if (!ReadInPlace(m, listing, db, windows, &record)) {
        return mfn;
      }
      if (options.active_only && record.status != 0) continue;
      if (listing) {
        if (record.in_place) {
          KeepListedTags(options.tags, &record);
        } else {
          KeepTags(options.tags, &db);
        }
        PutListingRecord(m, db, record, encoder, out);
      } else {
        KeepTags(options.tags, &record);
        if (budget != nullptr && WholeBytes(record) > budget->record_bytes) return mfn;
        if (options.format == DumpFormat::kJsonLines) {
          PutJsonRecord(m, record, encoder, options.subfields, out);
        } else {
          PutIsoRecord(m, record.status, record, encoder, options.iso_lines, options.notes, out);
        }
      }
      if (budget != nullptr && out.text != nullptr && out.text->size() + out.used > budget->bytes) return mfn + 1;
    }
  } catch (const RunTimeError&) {
    throw;
  }
  return mfn;
}
