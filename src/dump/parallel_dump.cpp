#include "dump/parallel_dump.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dump/record_range.h"
#include "dump/stop_signal.h"
#include "isis/whole_record.h"
#include "platform/halt.h"

namespace {

struct Chunk {
  bool done = false;
  // The chunk's text: what its thread's output buffer gathered, handed over whole with the
  // buffer itself, after `text`, which holds anything the buffer had to give up on the way
  // (empty unless the chunk's records took more than the buffer holds).
  std::unique_ptr<char[]> gathered;
  size_t gathered_bytes = 0;
  std::string text;
  std::optional<RunTimeError> error;  // the damaged record that ended the chunk
  DumpNotes notes;                    // what the chunk's records left out
  int64_t resume = 0;                 // the first MFN the text does not hold
};

// What the threads share, under `mutex`. Chunks are handed out in order and at most
// `window` of them wait to be written, so the memory held stays bounded.
struct ChunkQueue {
  std::mutex mutex;
  std::condition_variable written;  // a slot came free, or the run stops
  std::condition_variable finished;  // a chunk is done
  int64_t next = 0;        // the next chunk to hand out
  int64_t writing = 0;     // the next chunk to write
  int64_t count = 0;
  int waiting = 0;  // workers waiting for a slot
  bool stop = false;
  std::vector<Chunk> slots;  // chunk k in slot k % size
};

struct ChunkWork {
  int64_t from;
  int64_t to;
  int64_t chunk_mfns;
  const DumpOptions& options;
  const DatabaseHandle& db;
  const TextEncoder& encoder;
};

void Worker(const ChunkWork& work, ChunkQueue& queue) {
  // Each chunk counts what it leaves out in a tally of its own, which the writing thread adds
  // to the run's as it writes the chunk.
  DumpNotes notes;
  DumpOptions options = work.options;
  if (work.options.notes != nullptr) options.notes = &notes;
  // The handle is copied whole: its files are read with pread, which keeps no position in the
  // descriptor, so the copy's window, cross-reference block and current record are all its own.
  auto db = std::make_unique<DatabaseHandle>(work.db);
  RecordWindows windows;
  OpenRecordWindows(*db, &windows);
  WholeRecord record;
  std::string text;
  OutputBuffer out;
  OpenOutputToText(&out, &text, kChunkBufferBytes);
  for (;;) {
    int64_t k;
    bool wake_another;
    bool last_taken;
    {
      std::unique_lock lock(queue.mutex);
      const auto slots = static_cast<int64_t>(queue.slots.size());
      const auto free = [&] { return queue.stop || queue.next >= queue.count || queue.next < queue.writing + slots; };
      if (!free()) {
        ++queue.waiting;
        queue.written.wait(lock, free);
        --queue.waiting;
      }
      if (queue.stop || queue.next >= queue.count) return;
      k = queue.next++;
      // Workers wake each other while slots are free, so that the writing thread does not
      // have to (see below).
      wake_another = queue.waiting > 0 && queue.next < queue.writing + slots;
      // With the last chunk taken, the workers still waiting for a slot have nothing left to
      // do: woken now, they end while the last chunks are made, rather than one after the
      // other once the writing thread has written them (each woken in turn, and each wake-up
      // of an idle processor took a third of a millisecond or more).
      last_taken = queue.next == queue.count && queue.waiting > 0;
    }
    if (last_taken) {
      queue.written.notify_all();
    } else if (wake_another) {
      queue.written.notify_one();
    }
    const int64_t first = work.from + k * work.chunk_mfns;
    const int64_t last = std::min(work.to, first + work.chunk_mfns - 1);
    text.clear();
    notes = DumpNotes{};
    if (work.options.notes != nullptr) notes.verbose = work.options.notes->verbose;
    std::optional<RunTimeError> error;
    int64_t resume = last + 1;
    try {
      resume = DumpRecords(first, last, options, *db, windows, work.encoder, record, out, &kChunkBudget);
    } catch (const RunTimeError& e) {
      error = e;
    }
    {
      std::lock_guard lock(queue.mutex);
      Chunk& slot = queue.slots[static_cast<size_t>(k) % queue.slots.size()];
      slot.text.swap(text);
      slot.gathered.swap(out.data);
      slot.gathered_bytes = out.used;
      slot.error = std::move(error);
      std::swap(slot.notes, notes);
      slot.resume = resume;
      slot.done = true;
    }
    queue.finished.notify_one();  // only the writing thread waits for it
    // The buffer that came back from the slot: the one the writer last wrote, or none yet.
    out.used = 0;
    if (!out.data) out.data = std::make_unique_for_overwrite<char[]>(out.capacity);
  }
}

void StopAll(ChunkQueue& queue) {
  {
    std::lock_guard lock(queue.mutex);
    queue.stop = true;
  }
  queue.written.notify_all();
}

}  // namespace

int64_t ChunkMfns(const DatabaseHandle& db, int widening) {
  const int64_t records = std::max<int64_t>(LastMfn(db), 1);
  const int64_t average = std::max<int64_t>(db.MstSizeBytes / records, 1);
  return std::clamp<int64_t>(kChunkFileBytes / std::max(widening, 1) / average, 64, kChunkMfns);
}

int TextWidening(const DumpOptions& options) {
  switch (options.format) {
    case DumpFormat::kMarcXml: return 4;
    case DumpFormat::kMij: return 2;
    case DumpFormat::kJsonLines: return options.subfields ? 2 : 1;
    default: return 1;
  }
}

void DumpRecordsInParallel(int64_t from, int64_t to, int threads, int64_t chunk_mfns, const DumpOptions& options,
                           const DatabaseHandle& db, RecordWindows& windows, const TextEncoder& encoder,
                           OutputBuffer& out) {
  if (from > to) return;
  ChunkQueue queue;
  queue.count = (to - from) / chunk_mfns + 1;
  // Enough chunks waiting that no thread waits for the writer, nor for one chunk that came
  // late (its thread put off by the machine's other work), few enough to keep the memory
  // small: two a thread.
  queue.slots.resize(static_cast<size_t>(2 * threads + 2));
  const ChunkWork work{from, to, chunk_mfns, options, db, encoder};
  std::vector<std::thread> pool;
  // Made with the stop signals blocked: they reach this thread, the one that writes.
  sigset_t before;
  BlockStopSignals(true, &before);
  for (int t = 0; t < threads; ++t) pool.emplace_back(Worker, std::cref(work), std::ref(queue));
  BlockStopSignals(false, &before);

  // The writing thread's own handle, for the rest of a chunk that a thread left to it.
  auto own = std::make_unique<DatabaseHandle>(db);
  WholeRecord record;
  std::optional<RunTimeError> failure;
  std::string text;
  std::unique_ptr<char[]> gathered;
  size_t gathered_bytes = 0;
  DumpNotes chunk_notes;
  for (int64_t k = 0; k < queue.count && !out.closed && !failure && StopSignal() == 0; ++k) {
    int64_t resume;
    {
      std::unique_lock lock(queue.mutex);
      Chunk& slot = queue.slots[static_cast<size_t>(k) % queue.slots.size()];
      // A waiting worker is woken when this thread has to wait itself, or once half the
      // slots are free, not for every slot: a wake-up is a system call that on a busy machine
      // cost more than writing a chunk, and once the writer paid for one it fell behind and
      // paid for the next too (MARCXML spent most of its run so, the workers waiting). The
      // worker woken takes the next chunk and wakes the next worker while slots are free.
      if (!slot.done && queue.waiting > 0) queue.written.notify_one();
      queue.finished.wait(lock, [&] { return slot.done; });
      text.swap(slot.text);
      gathered.swap(slot.gathered);
      gathered_bytes = slot.gathered_bytes;
      failure = std::move(slot.error);
      std::swap(chunk_notes, slot.notes);
      resume = slot.resume;
      slot.done = false;
      queue.writing = k + 1;
      const auto slots = static_cast<int64_t>(queue.slots.size());
      if (queue.waiting > 0 && queue.writing + slots - queue.next == slots / 2) queue.written.notify_one();
    }
    try {
      PutBlock(out, text);
      PutBlock(out, std::string_view(gathered.get(), gathered_bytes));
      if (options.notes != nullptr) MergeNotes(*options.notes, chunk_notes);
      const int64_t last = std::min(to, from + (k + 1) * chunk_mfns - 1);
      if (!failure && resume <= last) DumpRecords(resume, last, options, *own, windows, encoder, record, out);
    } catch (const RunTimeError& e) {
      failure = e;  // a damaged record in the rest, or the output itself failed
    }
  }
  StopAll(queue);
  for (std::thread& thread : pool) thread.join();
  if (failure) throw *failure;
}
