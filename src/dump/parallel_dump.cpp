#include "dump/parallel_dump.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "dump/record_range.h"
#include "dump/stop_signal.h"
#include "isis/whole_record.h"
#include "platform/halt.h"

namespace {

// A thread that has to wait looks again every kPollMicroseconds, asleep in between, and is
// woken by another thread only once its wait has gone on for a few milliseconds. On the
// virtual machines we run on, waking a thread asleep on an idle processor cost the waking
// thread a third of a millisecond or more, as long as the work of a chunk: the writing thread,
// waking a worker for each slot it freed, fell behind, and the workers, woken in a chain,
// spent a third of a run waiting. Looks every 50 microseconds cost little and answer sooner
// than a wake-up did. A wait that goes on (a reader that takes its time, as a pager does)
// looks less often, then sleeps until woken, so that threads waiting on a person take no
// processor time.
constexpr auto kPollMicroseconds = std::chrono::microseconds(50);
constexpr int kQuickPolls = 20;                              // a millisecond of looks at 50 us
constexpr auto kLongestPoll = std::chrono::microseconds(800);  // then 100, 200, 400, 800, and sleep

// Where the threads that waited long sleep. The condition is the caller's, over atomics that
// the waking side stores (sequentially consistent) before it calls WakeSleepers, so that a
// sleeper is either counted before the waking side looks or sees the store itself.
struct Sleepers {
  std::mutex mutex;
  std::condition_variable woken;
  std::atomic<int> count{0};
};

template <class Ready>
void AwaitReady(Sleepers& sleepers, Ready ready) {
  std::chrono::microseconds pause = kPollMicroseconds;
  for (int polls = 0; !ready(); ++polls) {
    if (pause > kLongestPoll) {
      std::unique_lock lock(sleepers.mutex);
      sleepers.count.fetch_add(1);
      sleepers.woken.wait(lock, ready);
      sleepers.count.fetch_sub(1);
      return;
    }
    std::this_thread::sleep_for(pause);
    if (polls >= kQuickPolls) pause *= 2;
  }
}

// After the store that makes a condition hold: no system call unless a thread sleeps on it.
void WakeSleepers(Sleepers& sleepers) {
  if (sleepers.count.load() == 0) return;
  // Taken and given back, so that a sleeper counted but not yet asleep is asleep (and woken)
  // or still to look at its condition (and sees the store).
  { std::lock_guard lock(sleepers.mutex); }
  sleepers.woken.notify_all();
}

struct Chunk {
  // Set by the chunk's thread once the rest is filled in; cleared by the writing thread once
  // it has taken the rest.
  std::atomic<bool> done{false};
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

// What the threads share. Chunks are taken in order, chunk k only once the writing thread has
// taken chunk k - slot_count, whose slot it fills: at most `slot_count` chunks wait to be
// written, so the memory held stays bounded. The threads meet only at these atomics.
struct ChunkQueue {
  std::atomic<int64_t> next{0};     // the next chunk to take
  std::atomic<int64_t> writing{0};  // the next chunk to write: the slots of those before are free
  std::atomic<bool> stop{false};
  int64_t count = 0;
  int64_t slot_count = 0;
  std::unique_ptr<Chunk[]> slots;  // chunk k in slot k % slot_count
  Sleepers slot_freed;  // workers waiting for a slot, or for the stop
  Sleepers chunk_done;  // the writing thread, waiting for the next chunk
};

struct ChunkWork {
  int64_t from;
  int64_t to;
  int64_t chunk_mfns;
  const DumpOptions& options;
  const DatabaseHandle& db;
  const TextEncoder& encoder;
};

// The next chunk whose slot is free, or -1 once there is none to take or the run stops.
int64_t TakeChunk(ChunkQueue& queue) {
  int64_t k = queue.next.load();
  for (;;) {
    if (k >= queue.count || queue.stop.load()) return -1;
    if (k >= queue.writing.load() + queue.slot_count) {
      AwaitReady(queue.slot_freed, [&] {
        k = queue.next.load();
        return k >= queue.count || queue.stop.load() || k < queue.writing.load() + queue.slot_count;
      });
      continue;
    }
    if (queue.next.compare_exchange_weak(k, k + 1)) return k;
  }
}

void ProcessChunks(const ChunkWork& work, ChunkQueue& queue) {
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
  for (int64_t k; (k = TakeChunk(queue)) >= 0;) {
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
    Chunk& slot = queue.slots[k % queue.slot_count];
    slot.text.swap(text);
    slot.gathered.swap(out.data);
    slot.gathered_bytes = out.used;
    slot.error = std::move(error);
    std::swap(slot.notes, notes);
    slot.resume = resume;
    slot.done.store(true);
    WakeSleepers(queue.chunk_done);
    // The buffer that came back from the slot: the one the writer last wrote, or none yet.
    out.used = 0;
    if (!out.data) out.data = std::make_unique_for_overwrite<char[]>(out.capacity);
  }
}

// Worker `index` of `threads` first starts workers 2 index + 1 and 2 index + 2, then works,
// then waits for the two. Starting a thread took a third of a millisecond or more on the
// virtual machines we run on (the hypervisor wakes the processor it goes to), so that the
// writing thread, starting sixteen, began to write only after five or six milliseconds, by
// which time the first workers had filled every slot and waited; started as a tree, the last
// worker starts after four or so such steps, and the writing thread after one. A worker that
// cannot be started (the system has no more threads to give) leaves its part of the tree
// undone: the others take its chunks.
void Worker(const ChunkWork& work, ChunkQueue& queue, int index, int threads) {
  std::thread children[2];
  int started = 0;
  for (int child = 2 * index + 1; child <= 2 * index + 2 && child < threads; ++child) {
    try {
      children[started] = std::thread(Worker, std::cref(work), std::ref(queue), child, threads);
      ++started;
    } catch (const std::system_error&) {
      break;
    }
  }
  ProcessChunks(work, queue);
  for (int i = 0; i < started; ++i) children[i].join();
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
  queue.slot_count = 2 * threads + 2;
  queue.slots = std::make_unique<Chunk[]>(static_cast<size_t>(queue.slot_count));
  const ChunkWork work{from, to, chunk_mfns, options, db, encoder};
  // Made with the stop signals blocked, as the workers it starts then are: the signals reach
  // this thread, the one that writes.
  sigset_t before;
  BlockStopSignals(true, &before);
  std::thread first_worker;
  try {
    first_worker = std::thread(Worker, std::cref(work), std::ref(queue), 0, threads);
  } catch (...) {
    BlockStopSignals(false, &before);
    throw;
  }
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
    Chunk& slot = queue.slots[k % queue.slot_count];
    AwaitReady(queue.chunk_done, [&] { return slot.done.load(); });
    text.swap(slot.text);
    gathered.swap(slot.gathered);
    gathered_bytes = slot.gathered_bytes;
    failure = std::move(slot.error);
    std::swap(chunk_notes, slot.notes);
    const int64_t resume = slot.resume;
    slot.done.store(false);
    queue.writing.store(k + 1);
    WakeSleepers(queue.slot_freed);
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
  queue.stop.store(true);
  WakeSleepers(queue.slot_freed);
  first_worker.join();
  if (failure) throw *failure;
}
