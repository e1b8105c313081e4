// How many cross-validation builds the memory budget lets run at once.

#include <gtest/gtest.h>

#include <vector>

#include "tools/runtime/MemoryBudget.h"

namespace {

TEST(MemoryBudgetTest, BuildsAtOnceFitTheirKernelMatricesInTheAvailableMemory) {
    const double gib = 1024.0 * 1024.0 * 1024.0;
    struct Case {
        unsigned jobs;
        double bytes;
        double available;
        unsigned concurrent;
    };
    for (const Case& c : std::vector<Case>{
             {8, gib, 4.5 * gib, 4},   // lowered to what fits
             {8, gib, 8 * gib, 8},     // exactly fits
             {8, gib, 0.5 * gib, 1},   // not even one fits: still one
             {8, gib, -1, 8},          // unknown availability
             {8, 0, 0, 8},             // nothing to hold
             {0, gib, 4 * gib, 1},     // at least one
         }) {
        EXPECT_EQ(MemoryBudget::Concurrent(c.jobs, c.bytes, c.available), c.concurrent)
            << c.jobs << " jobs, " << c.bytes << " bytes each, " << c.available << " available";
    }
    const double available = MemoryBudget::Available();
    EXPECT_GT(available, 0.0);  // Linux has MemAvailable
}

}  // namespace
