#include "platform/release_pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr uint8_t kFill = 0xAB;

// Where, in `bytes`, the first and last byte not equal to `value` are; -1 for none.
std::pair<int64_t, int64_t> OtherThan(const uint8_t* bytes, size_t count, uint8_t value) {
  int64_t first = -1, last = -1;
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != value) {
      if (first < 0) first = static_cast<int64_t>(i);
      last = static_cast<int64_t>(i);
    }
  }
  return {first, last};
}

// Blocks that begin and end inside pages, split between threads across the blocks' ends: every
// whole page inside a block reads as zeros after, and every byte outside them, the bytes that
// share a page with a block's first or last byte among them, is as it was.
TEST(ReleasePages, WholePagesInsideTheBlocksGoAndNothingElse) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = kReleasedInParallelBytes + 16 * page;
  auto memory = std::make_unique<uint8_t[]>(size);
  uint8_t* const base = memory.get();
  std::fill(base, base + size, kFill);
  // Two blocks, unaligned at both ends, together past the threshold, with a gap between them.
  const auto aligned = static_cast<size_t>((page - reinterpret_cast<uintptr_t>(base) % page) % page);
  uint8_t* const first = base + aligned + 100;
  const size_t first_bytes = size / 2 - aligned - 100;
  uint8_t* const second = base + size / 2 + 3 * page + 7;
  const size_t second_bytes = size - (size / 2 + 3 * page + 7) - 500;
  const PageBlock blocks[] = {{first, first_bytes}, {second, second_bytes}};
  for (const int threads : {3, 8}) {
    std::fill(base, base + size, kFill);
    ReleasePagesInParallel(blocks, 2, threads);
    for (const PageBlock& block : blocks) {
      const auto* start = static_cast<const uint8_t*>(block.start);
      const auto head = (page - reinterpret_cast<uintptr_t>(start) % page) % page;
      const auto tail = reinterpret_cast<uintptr_t>(start + block.bytes) % page;
      // The block's part-pages at both ends are untouched, and everything inside them is gone.
      EXPECT_EQ(OtherThan(start, head, kFill).first, -1) << threads;
      EXPECT_EQ(OtherThan(start + block.bytes - tail, tail, kFill).first, -1) << threads;
      EXPECT_EQ(OtherThan(start + head, block.bytes - head - tail, 0).first, -1) << threads;
    }
    // Before, between and after the blocks: as it was.
    EXPECT_EQ(OtherThan(base, static_cast<size_t>(first - base), kFill).first, -1);
    EXPECT_EQ(OtherThan(first + first_bytes, static_cast<size_t>(second - first - first_bytes), kFill).first, -1);
    EXPECT_EQ(OtherThan(second + second_bytes, static_cast<size_t>(base + size - second - second_bytes), kFill).first, -1);
  }
}

// Below the threshold, or on one thread, the blocks are left for their freeing to give back.
TEST(ReleasePages, SmallBlocksAndOneThreadAreLeftAlone) {
  const size_t size = kReleasedInParallelBytes + (size_t{1} << 20);
  auto memory = std::make_unique<uint8_t[]>(size);
  std::fill(memory.get(), memory.get() + size, kFill);
  const PageBlock small[] = {{memory.get(), kReleasedInParallelBytes / 2}};
  ReleasePagesInParallel(small, 1, 8);
  const PageBlock large[] = {{memory.get(), size}};
  ReleasePagesInParallel(large, 1, 1);
  EXPECT_EQ(OtherThan(memory.get(), size, kFill).first, -1);
}

}  // namespace
