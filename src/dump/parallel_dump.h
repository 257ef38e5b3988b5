// A large range on several threads: the range is cut into chunks of MFNs, each thread reads
// chunks through its own copy of the open handle and a read window of its own (the copies
// share only the descriptors, read with pread, and the encoder's tables) into a text of its
// own, and the
// calling thread writes the chunks' texts in MFN order. The output is the one a single
// thread writes, byte for byte: a damaged record ends the run after everything before it,
// with its own RunTimeError thrown from here; a reader that goes away stops the threads.
#pragma once

#include <cstdint>

#include "dump/dump_options.h"
#include "isis/whole_record.h"
#include "dump/output_buffer.h"
#include "dump/record_range.h"
#include "dump/text_encoding.h"
#include "isis/database.h"

// MFNs per chunk at most: small enough that the threads stay busy to the end, large enough
// that a chunk's text is one large write. A database of larger records takes fewer a chunk
// (ChunkMfns), about 512 KiB of the master file, so that the texts waiting to be written
// stay in the same memory whatever the records' size.
constexpr int64_t kChunkMfns = 2048;
constexpr int64_t kChunkFileBytes = int64_t{512} << 10;
// `widening`: about how many bytes of text the format writes for a byte of the master file,
// rounded up (MARCXML 4, MARC-in-JSON and split subfields 2, the rest 1), so that a chunk's text
// stays near the same size in every format and well within the chunk's budget: a chunk whose
// text ran over its budget left its rest to the writing thread, and the texts waiting to be
// written held the whole budget each (MARCXML took 70 MiB on sixteen threads).
int64_t ChunkMfns(const DatabaseHandle& db, int widening = 1);
int TextWidening(const DumpOptions& options);
// What a chunk's text may hold. A thread leaves the rest of its chunk to the writing thread,
// which writes it straight to the output, once the text passes 2 MiB or at a record whose
// whole fields alone pass 256 KiB (damaged directories can claim much more), so that the
// chunks waiting to be written never hold more than a few megabytes each.
constexpr TextBudget kChunkBudget{size_t{2} << 20, int64_t{256} << 10};
// A thread's output buffer holds a whole chunk's text, so that it is handed to the writing
// thread as it is, without a copy: the budget and the most one record can reserve past it.
constexpr size_t kChunkBufferBytes = kChunkBudget.bytes + kMinOutputBufferSize;

// `chunk_mfns` is ChunkMfns(db) for an export; tests give a few, to cross many chunk borders in
// a small database.
void DumpRecordsInParallel(int64_t from, int64_t to, int threads, int64_t chunk_mfns, const DumpOptions& options,
                           const DatabaseHandle& db, RecordWindows& windows, const TextEncoder& encoder,
                           OutputBuffer& out);
