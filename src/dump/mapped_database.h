// Both files of an open database mapped into memory, and the database's reads turned to the
// mappings: the record reader's block loads become copies instead of one system call a
// block, and the whole-field reader reads the mapped master file directly.
#pragma once

#include "dump/mapped_file.h"
#include "isis/database.h"

struct MappedDatabase {
  MappedFile mst;
  MappedFile xrf;
};

// A file that cannot be mapped is read whole into memory instead; one that cannot be had in
// memory either ends the program with run-time error 5, naming the file and the cause.
void MapDatabase(DatabaseHandle& db, MappedDatabase* mapped);
// Turns the reads back to the files (if still open) and lets the mappings go.
void UnmapDatabase(DatabaseHandle& db, MappedDatabase* mapped);
