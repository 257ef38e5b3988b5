#include "dump/record_range.h"

#include "dump/jsonl_format.h"
#include "dump/listing_format.h"
#include "isis/record_reader.h"

void DumpRecords(int64_t from, int64_t to, const DumpOptions& options, DatabaseHandle& db, const MappedFile& mst,
                 const TextEncoder& encoder, WholeRecord& record, OutputBuffer& out) {
  for (int64_t mfn = from; mfn <= to && !out.closed; ++mfn) {
    const auto m = static_cast<int32_t>(mfn);
    ReadRecord(m, false, db);
    if (options.active_only && CurrentStatus(db) != 0) continue;
    if (options.format == DumpFormat::kListing) {
      PutListingRecord(m, db, encoder, out);
    } else {
      GatherWholeFields(db, mst, &record);
      PutJsonRecord(m, db, record, encoder, out);
    }
  }
}
