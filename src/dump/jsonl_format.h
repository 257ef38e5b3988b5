// One record in the JSON Lines format: one object on one line,
//   {"mfn":12,"status":"active","leader_mfn":12,"fields":[[245,"text"],[260,"..."]]}
// "mfn" is the MFN asked for, "status" one of "active", "deleted" (logically),
// "physically-deleted" and "absent", "leader_mfn" the MFN the record's leader holds (the MFN
// itself for the last two, which have no leader), and "fields" the fields in directory order
// as [tag, text] pairs, each text whole.
#pragma once

#include <cstdint>

#include "dump/output_buffer.h"
#include "dump/text_encoding.h"
#include "isis/whole_record.h"

const char* JsonStatusWord(RecordStatus status);

// Call right after ReadWholeRecord(mfn, false, ...), or after leaving some of its fields out:
// the record's `field_bytes` must be at least the bytes of its fields, as the reading leaves it
// (or 0, for a record put together by hand: its fields are then summed).
// With `subfields`, each field is [tag, leading text, [[code, text], ...]]: split before every
// "^" followed by an ASCII letter or digit (the code, kept as written); a "^" before anything
// else, or at the end, is text. The parts joined again, each code after a "^", are the text.
void PutJsonRecord(int32_t mfn, const WholeRecord& record, const TextEncoder& encoder, bool subfields,
                   OutputBuffer& out);
