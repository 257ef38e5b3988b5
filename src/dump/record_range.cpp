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

enum class Reading : uint8_t { kRead, kSkipped, kLeftToWriter };

// With --keep-going: a record that cannot be read is named and skipped; a failed write still
// ends the run.
Reading ReadKeepingOn(int64_t mfn, bool listing, const DumpOptions& options, DatabaseHandle& db, RecordWindows& windows,
                      WholeRecord& record, const TextBudget* budget) {
  const auto m = static_cast<int32_t>(mfn);
  try {
    if (budget == nullptr) {
      ReadWholeRecord(m, listing, db, windows, &record);
    } else if (!ReadInPlace(m, listing, db, windows, &record)) {
      return Reading::kLeftToWriter;
    }
  } catch (const RunTimeError& error) {
    if (options.notes != nullptr) NoteUnread(*options.notes, mfn, error.code, error.detail);
    return Reading::kSkipped;
  }
  // Bytes past the end of the file read as zeros, as the browser reads them: a record whose
  // leader names another MFN (0 there) is not the record asked for.
  if (record.status <= 1 && record.leader_mfn != m) {
    if (options.notes != nullptr) {
      NoteUnread(*options.notes, mfn, 100,
                 "its leader holds MFN " + std::to_string(record.leader_mfn) +
                     ": it lies past the end of the master file, or is damaged");
    }
    return Reading::kSkipped;
  }
  return Reading::kRead;
}

// The records from `from` to `to`, each written by `write`: the format's writer is chosen once
// for the run rather than at every record, where the loop's own steps were a twentieth of a
// plain export's instructions. Returns the MFN after the last one done (with a budget, the
// first one left to the writing thread).
template <bool kListing, class Write>
int64_t DumpEach(int64_t from, int64_t to, const DumpOptions& options, DatabaseHandle& db, RecordWindows& windows,
                 WholeRecord& record, OutputBuffer& out, const TextBudget* budget, Write&& write) {
  const bool filtered = !options.tags.keep.empty();
  int64_t mfn = from;
  // A stop signal ends the run here, between two records.
  for (; mfn <= to && !out.closed && StopSignal() == 0; ++mfn) {
    const auto m = static_cast<int32_t>(mfn);
    if (options.keep_going) {
      const Reading reading = ReadKeepingOn(mfn, kListing, options, db, windows, record, budget);
      if (reading == Reading::kSkipped) continue;
      if (reading == Reading::kLeftToWriter) return mfn;
    } else if (budget == nullptr) {
      ReadWholeRecord(m, kListing, db, windows, &record);
    } else if (!ReadInPlace(m, kListing, db, windows, &record)) {
      return mfn;
    }
    if (options.active_only && record.status != 0) continue;
    if (record.cut && options.notes != nullptr) NoteRecordCut(*options.notes, mfn, record.claimed_bytes);
    if constexpr (kListing) {
      if (filtered) {
        if (record.in_place) {
          KeepListedTags(options.tags, &record);
        } else {
          KeepTags(options.tags, &db);
        }
      }
    } else {
      if (filtered) KeepTags(options.tags, &record);
      if (budget != nullptr && (filtered ? SumOfFieldLengths(record) : record.field_bytes) > budget->record_bytes) return mfn;
    }
    write(m);
    if (budget != nullptr && out.text != nullptr && out.text->size() + out.used > budget->bytes) return mfn + 1;
  }
  return mfn;
}

}  // namespace

int64_t DumpRecords(int64_t from, int64_t to, const DumpOptions& options, DatabaseHandle& db, RecordWindows& windows,
                    const TextEncoder& encoder, WholeRecord& record, OutputBuffer& out, const TextBudget* budget) {
  const auto each = [&](auto write) { return DumpEach<false>(from, to, options, db, windows, record, out, budget, write); };
  switch (options.format) {
    case DumpFormat::kListing:
      return DumpEach<true>(from, to, options, db, windows, record, out, budget,
                            [&](int32_t m) { PutListingRecord(m, db, record, encoder, out); });
    case DumpFormat::kJsonLines:
      if (options.names) {
        return each([&](int32_t m) {
          PutJsonRecord(m, record, encoder, options.subfields, out);
          PutFieldNames(record, *options.catalogue, encoder, out);
        });
      }
      return each([&](int32_t m) { PutJsonRecord(m, record, encoder, options.subfields, out); });
    case DumpFormat::kPft:
      return each([&](int32_t m) { PutPftRecord(m, record, *options.catalogue, options.notes, out); });
    case DumpFormat::kIso2709:
      return each([&](int32_t m) { PutIsoRecord(m, record.status, record, encoder, options.iso_lines, options.notes, out); });
    default: {
      const MarcForm form = MarcFormOf(options.format);
      const MarcOptions marc{&encoder, options.leader, false};
      return each([&](int32_t m) { PutMarcRecord(form, m, record.status, record.fields, marc, options.notes, out); });
    }
  }
}
