/*
 * Maps the master file, then the cross-reference, and points each one's reads at its bytes, which
 * must stay mapped until UnmapDatabase.
 */
#include "dump/mapped_database.h"

#include <cstring>
#include <string>

#include "platform/halt.h"

namespace {

void MapOne(DosFile& file, MappedFile* mapped, uint32_t place) {
  const int error = MapFile(file.fd, mapped);
  if (error != 0) {
    RunError(dos_error::kAccessDenied, place, std::string(file.path) + ": cannot be read into memory: " + std::strerror(error));
  }
  // An empty file has null bytes, so its reads stay with the descriptor.
  if (mapped->bytes != nullptr) DosReadFromMemory(&file, mapped->bytes, mapped->size);
}

}  // namespace

void MapDatabase(DatabaseHandle& db, MappedDatabase* mapped) {
  MapOne(db.MstFile, &mapped->mst, error_place::kReadMaster);
  MapOne(db.XrfFile, &mapped->xrf, error_place::kReadCrossReference);
}

void UnmapDatabase(DatabaseHandle& db, MappedDatabase* mapped) {
  // Both files stop reading from memory before either mapping goes, so no read can reach released
  // bytes.
  DosReadFromMemory(&db.MstFile, nullptr, 0);
  DosReadFromMemory(&db.XrfFile, nullptr, 0);
  UnmapFile(&mapped->mst);
  UnmapFile(&mapped->xrf);
}
