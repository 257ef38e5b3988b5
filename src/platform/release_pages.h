// Large blocks of memory given back to the system on several threads, before they are freed.
//
// Why: a rebuilt index holds hundreds of megabytes, and freeing it was the last thing a rebuild
// did, on one thread: the system took 100–160 ms to take back 800 MB of pages, a quarter of the
// rebuild's time. Split between threads, the same work takes a fraction of that. The blocks'
// bytes read as zeros afterwards: call this only on blocks nothing reads again, just before
// they are freed. Only the whole pages inside each block are given back, so that whatever
// shares a page with a block's first or last byte (the allocator's own records) is untouched.
#pragma once

#include <cstddef>

struct PageBlock {
  const void* start;
  size_t bytes;
};

// One block's whole pages given back on the calling thread (for a thread that frees its own
// blocks as it goes), with the same care for the pages at its ends.
void ReleasePages(const void* start, size_t bytes);

// Blocks of fewer than kReleasedInParallelBytes in all are left to be freed as usual: starting
// the threads would cost more than they save.
constexpr size_t kReleasedInParallelBytes = size_t{64} << 20;

void ReleasePagesInParallel(const PageBlock* blocks, size_t count, int threads);
