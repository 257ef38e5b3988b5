// A large range on several threads: the range is cut into chunks of MFNs, each thread reads
// chunks through its own copy of the open handle (the files are mapped, so the copies share
// nothing but read-only memory and the encoder's tables) into a text of its own, and the
// calling thread writes the chunks' texts in MFN order. The output is the one a single
// thread writes, byte for byte: a damaged record ends the run after everything before it,
// with its own RunTimeError thrown from here; a reader that goes away stops the threads.
#pragma once

#include <cstdint>

#include "dump/dump_options.h"
#include "dump/mapped_file.h"
#include "dump/output_buffer.h"
#include "dump/text_encoding.h"
#include "isis/database.h"

// MFNs per chunk: small enough that the threads stay busy to the end, large enough that a
// chunk's text is one large write.
constexpr int64_t kChunkMfns = 2048;

void DumpRecordsInParallel(int64_t from, int64_t to, int threads, const DumpOptions& options,
                           const DatabaseHandle& db, const MappedFile& mst, const TextEncoder& encoder,
                           OutputBuffer& out);
