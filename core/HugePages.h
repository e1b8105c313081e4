#ifndef ZANSVM_CORE_HUGEPAGES_H
#define ZANSVM_CORE_HUGEPAGES_H

#include <cstddef>

// Asks for huge pages for a large buffer before its first touch, where the
// system offers them on request: the strided column reads of a matrix then
// keep the page walks out of the solver's loop, and hundreds of megabytes
// are not faulted in 4 KB at a time. Only advice: nothing changes without it.
void AdviseHugePages(void* data, std::size_t bytes);

#endif
