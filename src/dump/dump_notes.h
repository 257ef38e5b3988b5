// What an export could not write as asked (fields ISO 2709 cannot hold, a record too long for
// it): one line a record on the standard error, by MFN, and one summary line at the end. The
// threads of a parallel run add to one collection; the lines come out in MFN order.
#pragma once

#include <climits>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

enum class NoteKind : uint8_t { kTagOutOfRange, kFieldTooLong, kFieldHoldsMark, kCount };

struct DumpNote {
  int32_t mfn = 0;
  bool record_left_out = false;                         // the whole record
  int64_t fields[static_cast<size_t>(NoteKind::kCount)] = {};  // fields left out, by cause
  std::string text;  // the line without "zempo-dump: MFN n: " and without the line end
};

struct DumpNotes {
  std::mutex mutex;
  std::vector<DumpNote> notes;
  int64_t failed_at = INT64_MAX;  // the lowest MFN whose reading failed
};

void AddNote(DumpNotes& notes, DumpNote note);
// A record that ended the run: notes of later records (a thread may have read ahead) are not
// about the output.
void NoteFailure(DumpNotes& notes, int64_t mfn);

// The lines of the notes of MFNs below the failure, if any, then the summary; nothing when
// there is no note. Each note is said once.
void PrintNotes(DumpNotes& notes, std::ostream& err);
