#ifndef ZANSVM_TOOLS_MEMORYBUDGET_H
#define ZANSVM_TOOLS_MEMORYBUDGET_H

// How many builds may hold their kernel matrices at once.
class MemoryBudget {
public:
    // `jobs`, lowered so that that many matrices of `bytesPerBuild` fit in
    // `availableBytes`; at least one. An unknown (negative) availability
    // or size leaves `jobs` as it is.
    static unsigned Concurrent(unsigned jobs, double bytesPerBuild, double availableBytes);
    // MemAvailable of /proc/meminfo in bytes; negative when unknown.
    static double Available();
};

#endif
