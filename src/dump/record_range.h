// The records of a run of MFNs in the chosen format: each read in place or by the browser's
// record reader (ReadWholeRecord), then written as the browser's listing or, with its fields
// whole, as JSON.
#pragma once

#include <cstdint>

#include "dump/dump_options.h"
#include "dump/output_buffer.h"
#include "dump/text_encoding.h"
#include "isis/whole_record.h"
#include "isis/database.h"

// A limit on what a run into a text may hold: it stops after the record that takes the text
// past `bytes`, and before a record whose whole fields alone pass `record_bytes`. A run with a
// budget also stops before a record that cannot be read in place: the reader and the file
// layer are left to the one thread that writes.
struct TextBudget {
  size_t bytes;
  int64_t record_bytes;
};

// MFNs `from` to `to` (both valid MFNs of the database, or from > to for none), in order;
// stops early when the output's reader went away, or as the budget says (only for output into
// a text; nullptr for none). Returns the first MFN not written: to + 1 when all were. A
// damaged record ends the program's way (RunTimeError) with the records before it written.
int64_t DumpRecords(int64_t from, int64_t to, const DumpOptions& options, DatabaseHandle& db, RecordWindows& windows,
                    const TextEncoder& encoder, WholeRecord& record, OutputBuffer& out,
                    const TextBudget* budget = nullptr);
