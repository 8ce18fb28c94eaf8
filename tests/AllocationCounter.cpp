// Replaces the global allocation functions of the test program with
// counting ones.
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
// Frees never lower this, so the difference of two readings counts allocations made, not blocks
// still held.
thread_local std::size_t allocationCount = 0;

void* countedAllocate(std::size_t size) {
  ++allocationCount;
  // malloc(0) may return null, which would be mistaken for exhaustion and throw; a zero-size
  // request therefore takes one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

namespace TestSupport {
std::size_t allocationsSoFar() noexcept { return allocationCount; }
}  // namespace TestSupport

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
// Can't share countedAllocate: its throw would leave a noexcept function and terminate. Null
// reports failure, and the failed attempt still counts.
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
  ++allocationCount;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept {
  ++allocationCount;
  return std::malloc(size ? size : 1);
}
// Must stay paired with the malloc in the operators above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
