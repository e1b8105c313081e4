/*
 * Bridges data rows and settings to the SIMD kernel core. Assign picks the kernel, sizes the block
 * and fills it in one call; a caller may also run SetKernel, Reset and SetRow itself before
 * Evaluate. Rows enter the core as raw index and value pointers, with the shorter of the two
 * lengths as the entry count.
 */
#include "kernel/SVMDenseRowBlock.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "data/SVMDataRow.h"
#include "interface/SVMSettings.h"

namespace {
// Shared by the whole process. Relaxed order is enough, as no other data is published through the
// flag.
std::atomic<bool> gEnabled{true};
}  // namespace

SVMDenseRowBlock::SVMDenseRowBlock() : core() {}

bool SVMDenseRowBlock::SetKernel(const SVMSettings& settings) {
    return core.SetKernel(settings.GetKernelType(), settings.GetGamma(), settings.GetBias(), settings.GetDegree());
}

void SVMDenseRowBlock::Reset(std::size_t count, std::size_t features) { core.Reset(count, features); }

void SVMDenseRowBlock::SetRow(std::size_t r, const SVMDataRow& row) {
    core.SetRow(r, row.indices.data(), row.values.data(), std::min(row.indices.size(), row.values.size()));
}

bool SVMDenseRowBlock::Assign(const SVMSettings& settings, const std::vector<const SVMDataRow*>& rows) {
    // Clearing first keeps rows of an earlier call from surviving the early returns below.
    core.Clear();
    if (!IsEnabled() || !SetKernel(settings)) return false;
    std::uint64_t entries = 0;
    std::size_t width = 0;
    for (const SVMDataRow* row : rows) {
        entries += std::min(row->indices.size(), row->values.size());
        width = std::max(width, FeaturesOf(*row));
    }
    if (!SVMKernelBlockCore::IsWorthCopy(entries, rows.size(), width)) return false;
    try {
        // The width is the largest of all rows, so SetRow drops no entry here.
        Reset(rows.size(), width);
    } catch (const std::bad_alloc&) {
        // The sparse merge needs no copy and gives the same values.
        core.Clear();
        return false;
    }
    for (std::size_t r = 0; r < rows.size(); ++r) SetRow(r, *rows[r]);
    return true;
}

void SVMDenseRowBlock::Evaluate(const SVMDataRow& x, std::size_t first, std::size_t last, double* out) const {
    core.Evaluate(x.indices.data(), x.values.data(), std::min(x.indices.size(), x.values.size()), first, last, out);
}

std::size_t SVMDenseRowBlock::FeaturesOf(const SVMDataRow& row) {
    const std::size_t entries = std::min(row.indices.size(), row.values.size());
    if (entries == 0) return 0;
    // Relies on ascending indices, where the last paired entry is the largest: indices {2, 7, 9}
    // with two values give 7 + 1 = 8.
    const std::int32_t last = row.indices[entries - 1];
    // A negative index would become a huge size, so it counts as no features. Casting before
    // adding 1 avoids int32 overflow.
    return last < 0 ? 0 : static_cast<std::size_t>(last) + 1;
}

bool SVMDenseRowBlock::IsEnabled() { return gEnabled.load(std::memory_order_relaxed); }

void SVMDenseRowBlock::SetEnabled(bool enabled) { gEnabled.store(enabled, std::memory_order_relaxed); }
