// The browse loop: the current record with the menu line and the status fields, one key at a
// time, until X or until the current MFN leaves 1 .. NextMfn-1.
#pragma once

#include <cstdint>

#include "isis/database.h"
#include "text/short_text.h"

void Browse(DatabaseHandle& db, int32_t& current_mfn, ShortText& entry_text, uint16_t& conv_code,
            uint8_t start_row);

// The N key: a window that asks for an MFN and makes it the current one (clamped to the last
// MFN from above only).
void MfnEntryDialog(DatabaseHandle& db, int32_t& current_mfn, ShortText& entry_text, uint16_t& conv_code);
