// The records of a run of MFNs in the chosen format: each read by the browser's record reader
// into the handle, then written as the browser's listing or, with its fields whole, as JSON.
#pragma once

#include <cstdint>

#include "dump/dump_options.h"
#include "dump/mapped_file.h"
#include "dump/output_buffer.h"
#include "dump/text_encoding.h"
#include "dump/whole_fields.h"
#include "isis/database.h"

// MFNs `from` to `to` (both valid MFNs of the database, or from > to for none), in order;
// stops early when the output's reader went away. A damaged record ends the program's way
// (RunTimeError) with the records before it written.
void DumpRecords(int64_t from, int64_t to, const DumpOptions& options, DatabaseHandle& db, const MappedFile& mst,
                 const TextEncoder& encoder, WholeRecord& record, OutputBuffer& out);
