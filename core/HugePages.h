#ifndef ZANSVM_CORE_HUGEPAGES_H
#define ZANSVM_CORE_HUGEPAGES_H

#include <cstddef>
#include <memory>

// Asks for huge pages for a large buffer before its first touch, where the
// system offers them on request: the strided column reads of a matrix then
// keep the page walks out of the solver's loop, and hundreds of megabytes
// are not faulted in 4 KB at a time. Only advice: nothing changes without it.
void AdviseHugePages(void* data, std::size_t bytes);

struct HugePageFree {
    void operator()(double* values) const;
};
using HugePageDoubles = std::unique_ptr<double[], HugePageFree>;

// Uninitialised room for `count` doubles; throws std::bad_alloc. From 512 KiB
// up it is aligned to 2 MiB and rounded up to whole 2 MiB pages before the
// advice: an unaligned block of a few MiB holds no whole huge page, and
// faulting 4 MB in 4 KB pages took 1.3 ms against 0.1 ms in two huge pages
// (a kernel matrix of 569 rows is 2.6 MB, one per gamma of a search).
HugePageDoubles AllocateDoubles(std::size_t count);

#endif
