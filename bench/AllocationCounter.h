#ifndef ZANSVM_BENCH_ALLOCATIONCOUNTER_H
#define ZANSVM_BENCH_ALLOCATIONCOUNTER_H

#include <cstdint>

// Counts the heap allocations made by the whole benchmark process (the
// global operator new is replaced in AllocationCounter.cpp), so a case can
// report how many allocations one operation makes.
class AllocationCounter {
public:
    AllocationCounter();
    // Allocations and bytes since construction.
    std::uint64_t Allocations() const;
    std::uint64_t Bytes() const;

private:
    std::uint64_t fAllocations;
    std::uint64_t fBytes;
};

#endif
