#ifndef ZANSVM_CORE_HUGEPAGES_H
#define ZANSVM_CORE_HUGEPAGES_H

#include <cstddef>

// Asks for huge pages for a large buffer before its first touch, where the
// system offers them on request: the strided column reads of a matrix then
// keep the page walks out of the solver's loop, and hundreds of megabytes
// are not faulted in 4 KB at a time. Only advice: nothing changes without it.
void AdviseHugePages(void* data, std::size_t bytes);

// Asks for 4 KB pages for a large buffer written here and there: a huge
// page per scattered write would fault in far more than is written. Only
// advice: nothing changes without it.
void AdviseSmallPages(void* data, std::size_t bytes);

// Faults in a fresh buffer ahead of its writes, in order, a stretch at a
// time: on huge pages while they come quickly, on 4 KB pages from the first
// stretch where they do not. Under a hypervisor that takes back the guest's
// free memory, a huge page the host must supply anew costs several times
// the 4 KB pages of the same span; a huge page still held costs a tenth of
// them. Small buffers get the huge page advice alone. The contents are
// left undefined.
class HugePageFaultIn {
public:
    // The first `bytes` bytes at data are to be written from the start on.
    HugePageFaultIn(void* data, std::size_t bytes);
    // Makes sure the bytes [0, end) are faulted in.
    void Through(std::size_t end) {
        if (end > done) Advance(end);
    }
    // Whether every stretch so far got huge pages.
    bool KeptHugePages() const { return huge; }

private:
    void Advance(std::size_t end);

    char* base;
    char* first;  // the first whole huge page
    char* at;     // the next stretch starts here
    char* stop;   // the end of the last whole huge page
    std::size_t done;
    bool huge;
};

// Faults in a whole fresh buffer at once, as HugePageFaultIn does.
void FaultInLargeBuffer(void* data, std::size_t bytes);

#endif
