// One record in ISO 2709, the exchange format of CDS/ISIS and of library systems:
//   leader (24 bytes): record length (5 digits), status ("n", or "d" for a logically deleted
//     record), three blanks, the character coding ("a" for UTF-8, a blank for raw bytes),
//     indicator count "0" and subfield code length "0" (the field texts keep their own "^x"
//     marks), the base address of the data (5 digits), three blanks, the entry map "4500";
//   directory: per field its tag (3 digits), length (4 digits, the field terminator counted)
//     and start (5 digits, from the base address), then the field terminator 1Eh;
//   the fields in directory order, each whole, in the chosen encoding, each ended by 1Eh;
//   the record terminator 1Dh.
// What the format cannot hold is left out and said (dump_notes.h), never written wrong:
// a field with a tag above 999 or below 0, a field of more than 9999 bytes with its
// terminator, a field holding 1Dh, 1Eh or 1Fh (they would break the record's structure),
// and a whole record of more than 99999 bytes. Physically deleted and absent records have no
// record to exchange and are not written.
// The line form (--iso-lines): each record cut into lines of 80 bytes, each line ended by
// CR LF, the last line of a record shorter (never empty) and the next record on a new line;
// the line ends are not part of the record and its lengths.
#pragma once

#include <cstdint>

#include "dump/dump_notes.h"
#include "dump/output_buffer.h"
#include "dump/text_encoding.h"
#include "isis/whole_record.h"
#include "isis/database.h"

constexpr int kIsoLineWidth = 80;

// Call with the record's status and whole fields, as read (or with some left out after): its
// `field_bytes` must be at least the bytes of its fields (or 0, for a record put together by
// hand: its fields are then summed).
void PutIsoRecord(int32_t mfn, RecordStatus status, const WholeRecord& record, const TextEncoder& encoder,
                  bool lines, DumpNotes* notes, OutputBuffer& out);
