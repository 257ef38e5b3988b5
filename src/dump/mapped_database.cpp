#include "dump/mapped_database.h"

void MapDatabase(DatabaseHandle& db, MappedDatabase* mapped) {
  if (MapFile(db.MstFile.fd, &mapped->mst) == 0 && mapped->mst.bytes != nullptr) {
    DosReadFromMemory(&db.MstFile, mapped->mst.bytes, mapped->mst.size);
  }
  if (MapFile(db.XrfFile.fd, &mapped->xrf) == 0 && mapped->xrf.bytes != nullptr) {
    DosReadFromMemory(&db.XrfFile, mapped->xrf.bytes, mapped->xrf.size);
  }
}

void UnmapDatabase(DatabaseHandle& db, MappedDatabase* mapped) {
  DosReadFromMemory(&db.MstFile, nullptr, 0);
  DosReadFromMemory(&db.XrfFile, nullptr, 0);
  UnmapFile(&mapped->mst);
  UnmapFile(&mapped->xrf);
}
