#ifndef ZANSVM_KERNEL_SVMDENSEROWBLOCK_H
#define ZANSVM_KERNEL_SVMDENSEROWBLOCK_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/SVMKernelBlockCore.h"

class SVMDataRow;
class SVMSettings;

// The library's rows and settings on a SIMD kernel block (SVMKernelBlockCore
// tells how the values relate to the sparse merge's), with the switch that
// makes every user take the merge instead.
class SVMDenseRowBlock {
public:
    SVMDenseRowBlock();

    // The kernel of the settings; false (and nothing to evaluate) for a type
    // outside linear, polynomial, RBF and sigmoid.
    bool SetKernel(const SVMSettings& settings);
    // Room for count rows of the given number of features, all zero. Keeps
    // the storage of an earlier, larger block. Throws std::bad_alloc.
    void Reset(std::size_t count, std::size_t features);
    // Copies row into position r; entries at features beyond the block's are left out.
    void SetRow(std::size_t r, const SVMDataRow& row);
    // The kernel of the settings and a copy of the rows, when SIMD blocks
    // are enabled, the kernel type is known, SVMKernelBlockCore::IsWorthCopy
    // holds and there is memory for them; otherwise false, and the block is
    // empty.
    bool Assign(const SVMSettings& settings, const std::vector<const SVMDataRow*>& rows);

    std::size_t GetNumOfRows() const { return core.GetNumOfRows(); }
    std::size_t GetNumOfFeatures() const { return core.GetNumOfFeatures(); }
    bool HasKernel() const { return core.HasKernel(); }

    // out[r - first] = K(x, row r) for first <= r < last <= GetNumOfRows().
    // Allocates nothing.
    void Evaluate(const SVMDataRow& x, std::size_t first, std::size_t last, double* out) const;

    // use(r, K(x, row r)) for every row r in order, the kernels evaluated a
    // few dozen rows at a time on the stack: nothing allocated.
    template <class Use>
    void ForEachKernel(const SVMDataRow& x, Use&& use) const {
        constexpr std::size_t kChunk = 64;
        double kv[kChunk];
        const std::size_t m = GetNumOfRows();
        for (std::size_t c0 = 0; c0 < m; c0 += kChunk) {
            const std::size_t c1 = std::min(m, c0 + kChunk);
            Evaluate(x, c0, c1, kv);
            for (std::size_t r = c0; r < c1; ++r) use(r, kv[r - c0]);
        }
    }

    // One past the largest feature index of the row (0 for an empty row).
    static std::size_t FeaturesOf(const SVMDataRow& row);

    // On by default; off makes every user take the sparse merge, so that the
    // two paths can be compared.
    static bool IsEnabled();
    static void SetEnabled(bool enabled);

private:
    SVMKernelBlockCore core;
};

#endif
