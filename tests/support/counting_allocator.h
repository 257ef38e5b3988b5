// Replaces the global allocation functions of a test program with ones that count while
// counting is on, to show that a piece of code allocates nothing. Include it in exactly one
// file of a test program.
#pragma once

#include <cstdlib>
#include <new>

inline bool g_count_allocations = false;
inline long g_allocations = 0;

// Not inlined, so that the compiler does not pair a caller's new with free() and warn.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (g_count_allocations) ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
