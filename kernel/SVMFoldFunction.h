#ifndef ZANSVM_KERNEL_SVMFOLDFUNCTION_H
#define ZANSVM_KERNEL_SVMFOLDFUNCTION_H

#include <cstddef>
#include <cstdint>
#include <vector>

class SVMDataRow;
class SVMDenseRowBlock;
class SVMKernelMatrix;

// A decision function over training rows solved on a subset of them:
// f(r) = sum_t coef[t] K(r, rows[t]) + bias, read from the training kernel
// matrix; rows ascend. The terms are added in the order a model store's
// scoring adds them, so f equals a separate build's value up to the kernel.
struct SVMFoldFunction {
    std::vector<std::uint32_t> rows;
    std::vector<double> coef;
    double bias = 0.0;

    // From the packed matrix, or its row r once it is square.
    double At(const SVMKernelMatrix& matrix, std::size_t r) const;
    // The same from row r of a square matrix, K(r, 0..n-1).
    double At(const double* kernelRow) const;
    // The same with K(x, rows[t]) evaluated by a block of the rows in order
    // (SVMKernelMatrix::AssignRowBlock, the matrix's bits) instead of read;
    // scratch holds rows.size() values.
    double At(const SVMDenseRowBlock& block, const SVMDataRow& x, double* scratch) const;
    // out[k] = At(*kernelRows[k]) for k < count: up to kRowsAtOnce rows in
    // one pass over the terms, each row's sum in At's order (the same bits),
    // so that their additions overlap instead of each waiting for the last.
    static constexpr std::size_t kRowsAtOnce = 4;
    void At(const double* const* kernelRows, std::size_t count, double* out) const;
    // Work units of one At, for the cancel poller.
    std::uint64_t Cost() const { return rows.size() + 1; }
};

#endif
