// One record in the listing format: a status line of the dump's own, "--- MFN 12 ativo"
// (inativo for a logically deleted record, apagado for a physically deleted one, ausente for
// an absent one), then, for active and inactive records, the very lines the browser lists for
// it, without the screen: no wrapping at 80 columns, no scrolling, one line feed a line.
#pragma once

#include <cstdint>

#include "dump/output_buffer.h"
#include "dump/text_encoding.h"
#include "isis/whole_record.h"
#include "isis/database.h"

// Call right after ReadWholeRecord(mfn, true, ...): a record read in place is listed from its
// fields with the field table's limits, any other from the handle's field table.
void PutListingRecord(int32_t mfn, const DatabaseHandle& db, const WholeRecord& record, const TextEncoder& encoder,
                      OutputBuffer& out);
