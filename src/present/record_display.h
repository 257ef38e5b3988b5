// The current record as console lines: "MFN : n.", then one line group a field, neighbouring
// fields of one tag joined by "; ", long texts cut into pieces of 70, every group ended by ".".
#pragma once

#include "isis/database.h"

void ShowRecord(const DatabaseHandle& db);

// How many times ShowRecord has run since the last reset: the browse loop reads and lists a
// record at most once for every key that needs it, and tests hold it to that.
long RecordListings();
void ResetRecordListings();
