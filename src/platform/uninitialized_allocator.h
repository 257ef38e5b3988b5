// An allocator whose resize() leaves the new elements as they are instead of value-initializing
// them: for arrays sized first and filled after, where a zeroing pass before would walk every
// byte once more (a record's field list, grown a record at a time; a rebuilt index's arrays,
// hundreds of megabytes sized on one thread and filled on several).
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
