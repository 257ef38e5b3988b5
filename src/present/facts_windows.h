// The two windows of facts about the open database, drawn straight into the screen; neither
// waits for a key nor restores what lay under it.
#pragma once

#include "isis/database.h"

// Name, number of records, both file sizes, the master file's last change.
void ShowFactsWindow(const DatabaseHandle& db);
// Next free block and offset, number of blocks, advice, the time of day.
void ShowSpaceWindow(const DatabaseHandle& db);
