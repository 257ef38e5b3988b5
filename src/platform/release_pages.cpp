#include "platform/release_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

struct PageRange {
  uintptr_t start;
  uintptr_t end;
};

void Release(uintptr_t start, uintptr_t end) {
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

// The whole pages inside a block only.
PageRange WholePagesOf(const void* start, size_t bytes) {
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<uintptr_t>(start);
  return PageRange{(first + page - 1) / page * page, (first + bytes) / page * page};
}

}  // namespace

void ReleasePages(const void* start, size_t bytes) {
  const PageRange pages = WholePagesOf(start, bytes);
  Release(pages.start, pages.end);
}

void ReleasePagesInParallel(const PageBlock* blocks, size_t count, int threads) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  std::vector<PageRange> ranges;
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    const PageRange pages = WholePagesOf(blocks[i].start, blocks[i].bytes);
    if (pages.end <= pages.start) continue;
    ranges.push_back(pages);
    total += pages.end - pages.start;
  }
  if (total < kReleasedInParallelBytes || threads < 2) return;
  // Each thread takes an equal share of the pages, across the blocks' ends.
  const size_t share = (total / static_cast<size_t>(threads) + page - 1) / page * page;
  std::vector<std::thread> running;
  size_t range = 0;
  uintptr_t at = ranges.empty() ? 0 : ranges[0].start;
  for (int t = 0; t < threads && range < ranges.size(); ++t) {
    std::vector<PageRange> mine;
    for (size_t left = share; left > 0 && range < ranges.size();) {
      const uintptr_t end = std::min<uintptr_t>(ranges[range].end, at + left);
      mine.push_back({at, end});
      left -= end - at;
      at = end;
      if (at == ranges[range].end && ++range < ranges.size()) at = ranges[range].start;
    }
    try {
      running.emplace_back([mine] {
        for (const PageRange& r : mine) Release(r.start, r.end);
      });
    } catch (...) {
      // No thread to be had: this one does the share itself.
      for (const PageRange& r : mine) Release(r.start, r.end);
    }
  }
  for (std::thread& thread : running) thread.join();
}
