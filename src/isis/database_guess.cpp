#include "isis/database_guess.h"

#include <memory>

#include "charset/code_page_guess.h"
#include "charset/utf8.h"
#include "isis/database.h"
#include "isis/record_reader.h"
#include "platform/halt.h"

const char* GuessDatabaseCodePage(const ShortText& directory, const ShortText& base) {
  // The handle and the sample are large; both live on the heap for the one look.
  auto db = std::make_unique<DatabaseHandle>();
  auto sample = std::make_unique<CodePageSample>();
  ResetDatabaseHandle(*db);
  try {
    OpenDatabase(directory, base, *db);
    const int32_t next = NextMfn(*db);
    for (int32_t mfn = 1; mfn < next && !SampleIsFull(*sample); ++mfn) {
      ReadRecord(mfn, false, *db);
      const RecordStatus status = CurrentStatus(*db);
      if (status != 0 && status != 1) continue;
      const int count = FieldCount(*db);
      for (int i = 1; i <= count; ++i) {
        const ShortText text = FieldText(static_cast<uint8_t>(i), *db);
        // The end of a field that was cut is no evidence against UTF-8.
        const bool cut = db->Fields.Entries[i - 1].Length > text.length;
        AddToSample(*sample, text.bytes, cut ? WholeCharacterBytes(text.bytes, text.length) : text.length);
      }
    }
  } catch (const RunTimeError&) {
    // What was read so far is the sample.
  }
  if (db->IsOpen) {
    try {
      CloseDatabase(*db);
    } catch (const RunTimeError&) {
    }
  }
  return GuessCodePage(*sample);
}
