#include "dump/record_range.h"

#include "dump/catalogue_output.h"
#include "dump/iso2709_format.h"
#include "dump/jsonl_format.h"
#include "dump/listing_format.h"
#include "dump/marc_record.h"
#include "dump/stop_signal.h"
#include "platform/halt.h"

#include <string>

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

// "MFN 12: not read: run-time error 100 (the detail)".
void NoteUnread(DumpNotes& notes, int64_t mfn, int code, const std::string& detail) {
  ++notes.records_unread;
  std::string line = "not read: run-time error " + std::to_string(code);
  if (!detail.empty()) line += " (" + PrintableText(detail) + ")";
  AddNoteLine(notes, mfn, line);
}

MarcForm MarcFormOf(DumpFormat format) {
  return format == DumpFormat::kMarc21 ? MarcForm::kIso2709 : format == DumpFormat::kMarcXml ? MarcForm::kXml : MarcForm::kJson;
}

}  // namespace

int64_t DumpRecords(int64_t from, int64_t to, const DumpOptions& options, DatabaseHandle& db, RecordWindows& windows,
                    const TextEncoder& encoder, WholeRecord& record, OutputBuffer& out, const TextBudget* budget) {
  int64_t mfn = from;
  // A stop signal ends the run here, between two records.
  for (; mfn <= to && !out.closed && StopSignal() == 0; ++mfn) {
    const auto m = static_cast<int32_t>(mfn);
    const bool listing = options.format == DumpFormat::kListing;
    if (options.keep_going) {
      // A record that cannot be read is named and skipped; a failed write still ends the run.
      try {
        if (budget == nullptr) {
          ReadWholeRecord(m, listing, db, windows, &record);
        } else if (!ReadInPlace(m, listing, db, windows, &record)) {
          return mfn;
        }
      } catch (const RunTimeError& error) {
        if (options.notes != nullptr) NoteUnread(*options.notes, mfn, error.code, error.detail);
        continue;
      }
      // Bytes past the end of the file read as zeros, as the browser reads them: a record
      // whose leader names another MFN (0 there) is not the record asked for.
      if (record.status <= 1 && record.leader_mfn != m) {
        if (options.notes != nullptr) {
          NoteUnread(*options.notes, mfn, 100,
                     "its leader holds MFN " + std::to_string(record.leader_mfn) +
                         ": it lies past the end of the master file, or is damaged");
        }
        continue;
      }
    } else if (budget == nullptr) {
      ReadWholeRecord(m, listing, db, windows, &record);
    } else if (!ReadInPlace(m, listing, db, windows, &record)) {
      return mfn;
    }
    if (options.active_only && record.status != 0) continue;
    if (record.cut && options.notes != nullptr) NoteRecordCut(*options.notes, mfn, record.claimed_bytes);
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
      switch (options.format) {
        case DumpFormat::kJsonLines:
          PutJsonRecord(m, record, encoder, options.subfields, out);
          if (options.names) PutFieldNames(record, *options.catalogue, encoder, out);
          break;
        case DumpFormat::kPft:
          PutPftRecord(m, record, *options.catalogue, options.notes, out);
          break;
        case DumpFormat::kIso2709:
          PutIsoRecord(m, record.status, record, encoder, options.iso_lines, options.notes, out);
          break;
        default:
          PutMarcRecord(MarcFormOf(options.format), m, record.status, record.fields,
                        MarcOptions{&encoder, options.leader, false}, options.notes, out);
          break;
      }
    }
    if (budget != nullptr && out.text != nullptr && out.text->size() + out.used > budget->bytes) return mfn + 1;
  }
  return mfn;
}
