// What an export could not write as asked (fields a format cannot hold, a record too long for
// it, records that could not be read): counted as it goes, by cause and tag, so that the
// memory it takes grows with the tags a database uses and not with its records; at the end one
// summary line a cause and tag on the standard error ("how many fields, in how many records").
// The lines a record (which fields of which MFN) only with --verbose; a record that could not be
// read (--keep-going) always has its line. Those lines gather in a text and leave in large
// writes, in MFN order: each thread of a parallel run counts a chunk in a tally of its own, and
// the writing thread adds the chunk's tally to the run's as it writes the chunk's records, so
// that what is said is about what was written, whatever another thread read ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

enum class NoteKind : uint8_t {
  kTagOutOfRange,    // a tag the format has no place for (above 999, below 0)
  kFieldTooLong,     // ISO 2709: more than 9999 bytes with its terminator
  kFieldHoldsMark,   // holds 1Dh, 1Eh or 1Fh, the separators of ISO 2709
  kLeaderTagUnused,  // MARC: a tag 3000 + n that sets no leader position
  kEmptyField,       // MARC: a data field with no text at all
  kControlReplaced,  // MARCXML: a control character XML cannot hold, written as U+FFFD
  kCount
};

struct NoteCount {
  int64_t fields = 0;
  int64_t records = 0;
  int64_t last_mfn = -1;  // the record last counted, so that a record counts once a tag
};

// The counts last looked up, a slot for each few bits of their key: most records note the
// same few causes and tags, and a look-up in the map took more than the rest of a note's
// work. A map's elements stay where they are as it grows, and move with it (the slots move
// too); a copy of the map is of new elements, so a copy starts with no slots, and so does a
// map emptied (ForgetNoteSlots).
struct NoteSlots {
  static constexpr size_t kCount = 8;
  static constexpr uint32_t kNone = ~uint32_t{0};  // no kind is that large
  uint32_t key[kCount];
  NoteCount* count[kCount];
  NoteSlots() { Forget(); }
  NoteSlots(const NoteSlots&) : NoteSlots() {}
  NoteSlots& operator=(const NoteSlots&) {
    Forget();
    return *this;
  }
  NoteSlots(NoteSlots&& from) noexcept { *this = std::move(from); }
  NoteSlots& operator=(NoteSlots&& from) noexcept {
    for (size_t k = 0; k < kCount; ++k) {
      key[k] = from.key[k];
      count[k] = from.count[k];
    }
    from.Forget();
    return *this;
  }
  void Forget() {
    for (size_t k = 0; k < kCount; ++k) {
      key[k] = kNone;
      count[k] = nullptr;
    }
  }
};

struct DumpNotes {
  // Counted by NoteKey(kind, tag); `slots` find the counts last looked up.
  std::unordered_map<uint32_t, NoteCount> counts;
  NoteSlots slots;
  int64_t records_too_long = 0;  // whole records left out: more than 99999 bytes
  int64_t records_cut = 0;       // records whose fields claim more than a reading holds
  int64_t records_unread = 0;    // --keep-going: records that could not be read
  bool verbose = false;          // a line for each record that leaves something out
  // The lines, in MFN order; they go to `err` as they pass 64 KiB (kept here when it is null).
  std::string lines;
  std::ostream* err = nullptr;
  const char* format = "iso2709";  // names the summary lines
};

inline uint32_t NoteKey(NoteKind kind, int32_t tag) {
  return static_cast<uint32_t>(kind) << 16 | static_cast<uint16_t>(static_cast<int16_t>(tag));
}

// One field of record `mfn` left out (or changed) for `kind`.
inline void CountNote(DumpNotes& notes, NoteKind kind, int32_t tag, int64_t mfn) {
  const uint32_t key = NoteKey(kind, tag);
  const size_t slot = (key ^ key >> 16) % NoteSlots::kCount;
  if (notes.slots.key[slot] != key) {
    notes.slots.count[slot] = &notes.counts[key];
    notes.slots.key[slot] = key;
  }
  NoteCount& count = *notes.slots.count[slot];
  ++count.fields;
  if (count.last_mfn != mfn) {
    ++count.records;
    count.last_mfn = mfn;
  }
}

// A record's line: "zempo-dump: MFN n: " and `text` and the line end.
void AddNoteLine(DumpNotes& notes, int64_t mfn, std::string_view text);

// Record `mfn`'s fields claim `claimed` bytes and were cut at what a reading holds.
void NoteRecordCut(DumpNotes& notes, int64_t mfn, int64_t claimed);

// The tally of a chunk added to the run's, its lines after the run's; `from` is left empty.
void MergeNotes(DumpNotes& into, DumpNotes& from);

// The lines not yet written, then one summary line a cause and tag and one a kind of record
// left out; nothing when there is nothing to say. Each note is said once.
void PrintNotes(DumpNotes& notes, std::ostream& err);
