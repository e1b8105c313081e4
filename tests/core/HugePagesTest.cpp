#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/HugePages.h"

namespace {

// Fault-in leaves every byte of the buffer usable, whatever page size each
// stretch got, for buffers below and above the probed size, an unaligned
// start, a part faulted in shorter than the buffer and a request beyond it.
TEST(HugePages, FaultInLeavesTheWholeBufferUsable) {
    constexpr std::size_t kMB = std::size_t{1} << 20;
    const struct {
        const char* what;
        std::size_t bytes;
        std::size_t through;  // 0: FaultInLargeBuffer, the whole buffer
        std::size_t offset;
    } cases[] = {
        {"small: advice only", 3 * kMB, 0, 0},
        {"probed, unaligned", 70 * kMB + 123, 0, 8},
        {"part faulted in first", 70 * kMB, 40 * kMB, 0},
        {"asked beyond the end", 40 * kMB, 90 * kMB, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<char[]> storage(new char[c.bytes + c.offset]);
        char* data = storage.get() + c.offset;
        if (c.through == 0) {
            FaultInLargeBuffer(data, c.bytes);
        } else {
            HugePageFaultIn(data, c.bytes).Through(c.through);
        }
        for (std::size_t k = 0; k < c.bytes; k += 4093) data[k] = static_cast<char>(k % 251);
        data[c.bytes - 1] = 7;
        std::size_t wrong = 0;
        for (std::size_t k = 0; k + 1 < c.bytes; k += 4093) wrong += data[k] != static_cast<char>(k % 251);
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(data[c.bytes - 1], 7);
    }
    FaultInLargeBuffer(nullptr, 0);
    // Written in order, faulted in ahead: the same, a piece at a time.
    constexpr std::size_t kBytes = 50 * kMB;
    std::unique_ptr<char[]> storage(new char[kBytes]);
    HugePageFaultIn faultIn(storage.get(), kBytes);
    for (std::size_t k = 0; k < kBytes; k += 1 << 16) {
        faultIn.Through(k + 1);
        storage[k] = 1;
    }
    faultIn.Through(2 * kBytes);
    EXPECT_EQ(storage[kBytes - (1 << 16)], 1);
}

}  // namespace
