// Counting replacements of the global allocation functions. Sizes are the
// allocator's usable sizes, so the figure is what the heap actually hands
// out (less its per-chunk header), the same way for the library and the
// baseline.
#include "LiveBytes.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {
// Both counters have constant initializers, so they are ready before any constructor of a static
// object can call operator new.
bool counting = false;
// Never reset: it keeps its value from one scope to the next, so only the difference between two
// readings means anything.
std::int64_t live = 0;

void* allocate(std::size_t size) noexcept {
  // malloc(0) may return null, which orThrow would take for exhausted memory, so an empty request
  // asks for one byte.
  void* p = std::malloc(size ? size : 1);
  // The usable size is added, not `size`, because release has only the pointer to go by and must
  // subtract the same number.
  if (p && counting) live += static_cast<std::int64_t>(malloc_usable_size(p));
  return p;
}
void* allocateAligned(std::size_t size, std::align_val_t align) noexcept {
  std::size_t const a = static_cast<std::size_t>(align);
  // aligned_alloc wants a multiple of the alignment, so the size is rounded up: 100 bytes at
  // alignment 64 become (100 + 63) / 64 * 64 = 128.
  void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
  if (p && counting) live += static_cast<std::int64_t>(malloc_usable_size(p));
  return p;
}
void release(void* p) noexcept {
  if (!p) return;
  // The size has to be read before the free, while the block still belongs to the caller.
  if (counting) live -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}
void* orThrow(void* p) {
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace

namespace Bench {
std::int64_t liveBytes() noexcept { return live; }
void countingIs(bool on) noexcept { counting = on; }
}  // namespace Bench

// Each form of new gets its block from malloc or aligned_alloc, since each form of delete ends in
// std::free, which takes both.
void* operator new(std::size_t size) { return orThrow(allocate(size)); }
void* operator new[](std::size_t size) { return orThrow(allocate(size)); }
void* operator new(std::size_t size, std::nothrow_t const&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return orThrow(allocateAligned(size, a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return orThrow(allocateAligned(size, a)); }
void* operator new(std::size_t size, std::align_val_t a, std::nothrow_t const&) noexcept {
  return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, std::nothrow_t const&) noexcept {
  return allocateAligned(size, a);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
// The size and alignment passed to delete are ignored; the allocator knows the block's size.
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::nothrow_t const&) noexcept { release(p); }
void operator delete[](void* p, std::nothrow_t const&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, std::nothrow_t const&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, std::nothrow_t const&) noexcept { release(p); }
