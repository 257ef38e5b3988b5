#include "dump/dump_notes.h"

#include <algorithm>

void AddNote(DumpNotes& notes, DumpNote note) {
  std::lock_guard lock(notes.mutex);
  notes.notes.push_back(std::move(note));
}

void NoteFailure(DumpNotes& notes, int64_t mfn) {
  std::lock_guard lock(notes.mutex);
  notes.failed_at = std::min(notes.failed_at, mfn);
}

void PrintNotes(DumpNotes& notes, std::ostream& err) {
  std::lock_guard lock(notes.mutex);
  std::stable_sort(notes.notes.begin(), notes.notes.end(),
                   [](const DumpNote& a, const DumpNote& b) { return a.mfn < b.mfn; });
  int64_t records = 0;
  int64_t fields[static_cast<size_t>(NoteKind::kCount)] = {};
  for (const DumpNote& note : notes.notes) {
    if (note.mfn >= notes.failed_at) continue;
    err << "zempo-dump: MFN " << note.mfn << ": " << note.text << "\n";
    records += note.record_left_out ? 1 : 0;
    for (size_t k = 0; k < std::size(fields); ++k) fields[k] += note.fields[k];
  }
  notes.notes.clear();
  const int64_t all_fields = fields[0] + fields[1] + fields[2];
  if (records == 0 && all_fields == 0) return;
  err << "zempo-dump: iso2709: left out " << records << (records == 1 ? " record" : " records")
      << " of more than 99999 bytes, and " << all_fields << (all_fields == 1 ? " field" : " fields")
      << " of the records written (" << fields[0] << " with a tag above 999, " << fields[1]
      << " of more than 9999 bytes, " << fields[2] << " holding a byte 1Dh, 1Eh or 1Fh)\n";
}
