#include "core/HugePages.h"

#include <chrono>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;

#if defined(__linux__) && defined(MADV_HUGEPAGE)
// Huge page faults are probed a stretch at a time; a stretch slower than
// this per huge page would have been cheaper in 4 KB pages, their slower
// page walks included (measured: about 0.08 ms for a huge page the host
// still holds, 0.6 ms for 2 MB in 4 KB pages, 3 to 4 ms for a huge page the
// host must fault in, and some stretches in between).
constexpr std::size_t kStretch = std::size_t{16} << 20;
// The first stretch is short: in cold memory it alone pays for the probe.
constexpr std::size_t kFirstStretch = std::size_t{4} << 20;
constexpr double kSlowHugePageSeconds = 0.5e-3;
// Below this the fault-in is not worth a probe: the buffer gets the advice alone.
constexpr std::size_t kMinProbed = std::size_t{32} << 20;

void Touch(char* begin, char* end, std::size_t step) {
    for (volatile char* p = begin; p < end; p += step) *p = 0;
}

#if !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif

// One call instead of a fault per page (some 15 % less); older kernels refuse it.
void Populate(char* begin, char* end) {
    if (madvise(begin, static_cast<std::size_t>(end - begin), MADV_POPULATE_WRITE) != 0) Touch(begin, end, 4096);
}
#endif

#if defined(__linux__)
// Only whole huge pages can be huge: the advice covers those.
void AdviseWholeHugePages(void* data, std::size_t bytes, int advice) {
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}
#endif

}  // namespace

void AdviseHugePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    AdviseWholeHugePages(data, bytes, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void AdviseSmallPages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_NOHUGEPAGE)
    AdviseWholeHugePages(data, bytes, MADV_NOHUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

HugePageFaultIn::HugePageFaultIn(void* data, std::size_t bytes)
    : base(static_cast<char*>(data)), first(nullptr), at(nullptr), stop(nullptr), done(0), huge(true) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (data == nullptr || bytes < kMinProbed) {
        AdviseHugePages(data, bytes);
        done = bytes;
        return;
    }
    // Whole huge pages only: the unaligned ends stay as the allocator left them.
    at = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(base) + kHuge - 1) & ~(kHuge - 1));
    first = at;
    stop = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(base + bytes) & ~(kHuge - 1));
    if (stop <= at) done = bytes;
#else
    done = bytes;
    huge = false;
#endif
}

void HugePageFaultIn::Advance(std::size_t end) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    while (at < stop && static_cast<std::size_t>(at - base) < end) {
        const std::size_t stretch = at == first ? kFirstStretch : kStretch;
        char* const next = stop - at > static_cast<std::ptrdiff_t>(stretch) ? at + stretch : stop;
        if (huge) {
            madvise(at, static_cast<std::size_t>(next - at), MADV_HUGEPAGE);
            const auto start = std::chrono::steady_clock::now();
            Touch(at, next, kHuge);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            huge = seconds <= kSlowHugePageSeconds * static_cast<double>((next - at) / kHuge);
        } else {
            // Where the system gives huge pages unasked, say no explicitly.
            madvise(at, static_cast<std::size_t>(next - at), MADV_NOHUGEPAGE);
            Populate(at, next);
        }
        at = next;
    }
    // Past the last whole huge page nothing is left to do.
    done = at < stop ? static_cast<std::size_t>(at - base) : static_cast<std::size_t>(-1);
#else
    (void)end;
#endif
}

void FaultInLargeBuffer(void* data, std::size_t bytes) { HugePageFaultIn(data, bytes).Through(bytes); }
