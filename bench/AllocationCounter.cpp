/*
 * Replaces the global allocation and deallocation operators so that plain and aligned requests add
 * to two process-wide totals before memory is sought. A counter object saves both totals when
 * constructed and later reports the difference, so several can be alive at once and each also sees
 * what other threads allocate. Deleting subtracts nothing: the figures are requests made, not
 * memory in use.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> gAllocations{0};
std::atomic<std::uint64_t> gBytes{0};

// malloc(0) may return null, which would end in bad_alloc here, so an empty request takes 1 byte
// while adding 0 to the byte total.
void* Allocate(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(size, std::memory_order_relaxed);
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}

// The solver's arrays are aligned: those allocations count too.
void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(size, std::memory_order_relaxed);
    // With alignment 64, a size of 100 is rounded up to 128 and a size of 0 to 64; the byte total
    // keeps the requested size.
    const std::size_t a = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a multiple of the alignment.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a + (size == 0 ? a : 0))) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// free releases memory from both malloc and aligned_alloc, so the plain, sized and aligned forms
// can share it; another allocator above would need matching deletes.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

AllocationCounter::AllocationCounter()
    : fAllocations(gAllocations.load(std::memory_order_relaxed)), fBytes(gBytes.load(std::memory_order_relaxed)) {}

std::uint64_t AllocationCounter::Allocations() const {
    return gAllocations.load(std::memory_order_relaxed) - fAllocations;
}

std::uint64_t AllocationCounter::Bytes() const { return gBytes.load(std::memory_order_relaxed) - fBytes; }
