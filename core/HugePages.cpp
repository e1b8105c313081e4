#include "core/HugePages.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a huge page's zeroing costs about as much as the small pages' faults.
constexpr std::size_t kAlignFrom = std::size_t{512} << 10;

}  // namespace

void AdviseHugePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = kHugePage;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void HugePageFree::operator()(double* values) const { std::free(values); }

HugePageDoubles AllocateDoubles(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(double) - kHugePage) throw std::bad_alloc();
    std::size_t bytes = count * sizeof(double);
    const bool large = bytes >= kAlignFrom;
    if (large) bytes = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* data = nullptr;
    if (posix_memalign(&data, large ? kHugePage : alignof(std::max_align_t), bytes > 0 ? bytes : 1) != 0) {
        throw std::bad_alloc();
    }
    if (large) AdviseHugePages(data, bytes);
    return HugePageDoubles(static_cast<double*>(data));
}
