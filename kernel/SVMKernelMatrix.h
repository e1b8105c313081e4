#ifndef ZANSVM_KERNEL_SVMKERNELMATRIX_H
#define ZANSVM_KERNEL_SVMKERNELMATRIX_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "interface/CancelHook.h"
#include "interface/ZanStatus.h"
#include "kernel/SVMDenseRowBlock.h"

class HugePageFaultIn;
class SVMDataSet;
class SVMKernelFunction;
class SVMSettings;

// The kernel value of every pair of training rows, packed as the lower
// triangle row by row: (i, j) with j <= i at i(i+1)/2 + j.
class SVMKernelMatrix {
public:
    // Throws std::bad_alloc (or std::length_error when n(n+1)/2 doubles
    // cannot be sized) when the values cannot be allocated.
    SVMKernelMatrix(SVMSettings* settings, SVMDataSet* dataSet);
    // With room for n^2 values (8 n^2 bytes instead of 4 n(n+1)) so that
    // ExpandToSquare can turn the computed triangle into a square matrix in
    // place: a third less fresh memory than a separate square copy.
    SVMKernelMatrix(SVMSettings* settings, SVMDataSet* dataSet, bool roomForSquare);
    ~SVMKernelMatrix();
    SVMKernelMatrix(const SVMKernelMatrix&) = delete;
    SVMKernelMatrix& operator=(const SVMKernelMatrix&) = delete;

    ZanSvm::ZanStatus Compute();

    static std::uint64_t PackedIndex(std::uint64_t i, std::uint64_t j) { return i * (i + 1) / 2 + j; }
    // n(n+1)/2, the number of values of n rows; throws std::length_error when
    // that many doubles cannot be addressed.
    static std::size_t PackedSize(std::uint64_t n);
    // Packed (PackedIndex) until ExpandToSquare, then square.
    const double* GetValues() const { return values.get(); }
    // Rewrites the computed triangle in place as the square matrix, K(r, s)
    // at r n + s, the same values; the packed reads no longer apply. The
    // square's values; null (nothing changed) without the room for it.
    const double* ExpandToSquare();
    bool IsSquare() const { return square; }
    std::size_t GetNumOfRows() const { return numOfRows; }
    ZanSvm::ZanStatus GetStatus() const { return status; }
    bool IsCancelled() const { return cancelHook.IsCancelled(); }
    // Number of kernel evaluations the last Compute performed.
    std::uint64_t GetNumOfEvaluations() const { return evaluations; }
    // Whether the last Compute took the SIMD blocks rather than the sparse merge.
    bool UsedDenseBlocks() const { return usedDenseBlocks; }
    // Whether the last Compute ran over this data set with the kernel (type,
    // gamma, bias, degree) the settings name now: then evaluating a kernel
    // value again gives the stored one.
    bool ComputedWith(const SVMDataSet* data, const SVMSettings& kernelSettings) const;

    // A build whose solver reads few columns of a large matrix need not
    // compute the rest: with rows on demand, Compute keeps a copy of the
    // rows and the diagonal, and row r, K(r, 0..r), is computed when first
    // needed, by the same SIMD blocks and so to the same bits. The solver
    // evaluates the values beyond the diagonal instead of reading them.
    // Where it pays (the default): an RBF kernel on dense rows with few
    // features whose matrix would not fit the caches, and values that cannot
    // make a kernel value non-finite (so that no status depends on values
    // never computed). Never, or wherever the kernel and values allow (for tests).
    enum class RowsOnDemand { Never, WherePays, Always };
    static RowsOnDemand GetRowsOnDemand();
    static void SetRowsOnDemand(RowsOnDemand mode);
    // Lets the next Compute leave rows to be computed on demand. Only for a
    // matrix one thread reads at a time (a build's): computing a row writes.
    void AllowRowsOnDemand(bool allow) { allowRowsOnDemand = allow; }
    // Whether the last Compute left rows to be computed on demand.
    bool IsOnDemand() const { return onDemand; }
    // Row r (K(r, s) for s <= r) computed if it is not yet.
    void EnsureRow(std::size_t r) {
        if (onDemand && rowDone[r] == 0) ComputeRow(r);
    }
    // Every row computed: the matrix a whole Compute gives.
    void EnsureAll();
    // K(r, r) of every row while rows are computed on demand; null otherwise.
    const double* GetDiagonal() const { return onDemand ? diagonal.data() : nullptr; }
    // A block of the given rows, in order, that evaluates K(x, row) to the
    // bits of this matrix's values; false (nothing to evaluate) unless rows
    // are computed on demand and there is memory for the block.
    bool AssignRowBlock(const std::vector<std::uint32_t>& rows, SVMDenseRowBlock& block) const;

    // Below this size the packed triangle mostly sits in the caches and a
    // read is cheaper than evaluating the value again.
    static constexpr std::uint64_t kMinEvaluatedMatrixBytes = std::uint64_t{64} << 20;
    // Whether evaluating a kernel value of dense rows with this many features
    // beats a read that misses to memory.
    static bool EvaluationPays(std::size_t features);

private:
    bool PollCancel();
    // One past the largest feature index of the first n rows.
    std::size_t FeaturesOfRows(std::size_t n) const;
    // Whether the rows are dense enough for the SIMD blocks.
    bool UseDenseBlocks(std::size_t n) const;
    // Fill the triangle by the sparse merge or by dense blocks of rows;
    // false when cancelled. finite turns false at a NaN or infinite value.
    bool ComputeMerge(const SVMKernelFunction* kernel, std::size_t n, bool& finite, HugePageFaultIn& faultIn);
    bool ComputeDense(std::size_t n, bool& finite, HugePageFaultIn& faultIn);
    // Through SVMSparseGroups when the rows fit its masks; applied turns
    // false (nothing written) when they do not.
    bool ComputeGroups(std::size_t n, bool& finite, bool& applied, HugePageFaultIn& faultIn);
    // Whether Compute may leave the rows to be computed on demand, and the
    // set-up that does: the rows' blocks and the diagonal. The set-up
    // throws std::bad_alloc when there is no memory for them.
    bool UseRowsOnDemand(std::size_t n, std::size_t features) const;
    void SetUpRowsOnDemand(std::size_t n, std::size_t features);
    void ComputeRow(std::size_t r);

    SVMSettings* settings;
    SVMDataSet* dataSet;
    ZanSvm::ZanStatus status;
    CancelHook cancelHook;
    std::unique_ptr<double[]> values;
    std::size_t numOfRows;
    std::uint64_t evaluations;
    bool usedDenseBlocks;
    bool roomForSquare = false;
    bool square = false;
    // The kernel of the last Compute.
    std::int32_t computedType = -1;
    double computedGamma = 0.0;
    double computedBias = 0.0;
    std::int32_t computedDegree = 0;
    bool allowRowsOnDemand = false;
    bool onDemand = false;
    std::size_t onDemandFeatures = 0;
    std::vector<unsigned char> rowDone;
    std::vector<double> diagonal;
    // The rows, kOnDemandBlockRows to a block.
    std::vector<SVMDenseRowBlock> rowBlocks;
};

#endif
