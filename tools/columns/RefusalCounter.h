#ifndef ZANSVM_TOOLS_REFUSALCOUNTER_H
#define ZANSVM_TOOLS_REFUSALCOUNTER_H

#include <cstddef>
#include <string>
#include <vector>

#include "tools/columns/Refusal.h"

// Counts refused records by reason, keeping the first example of each.
class RefusalCounter {
public:
    void Add(const Refusal& refusal);
    std::size_t GetTotal() const { return fTotal; }
    // One line per reason: "N with REASON (first: EXAMPLE)".
    std::vector<std::string> Lines() const;
    // All reasons on one line: "N with REASON, M with REASON"; empty when none.
    std::string Summary() const;

    struct Count {
        std::string key;
        std::string example;
        std::size_t count = 0;
    };
    // The reasons in order of first appearance.
    std::vector<Count> Counts() const;

private:
    struct Entry {
        Refusal first;
        std::size_t count = 0;
    };
    std::vector<Entry> fEntries;  // in order of first appearance
    std::size_t fTotal = 0;
};

#endif
