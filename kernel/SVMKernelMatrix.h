#ifndef ZANSVM_KERNEL_SVMKERNELMATRIX_H
#define ZANSVM_KERNEL_SVMKERNELMATRIX_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "interface/CancelHook.h"
#include "interface/ZanStatus.h"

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

private:
    bool PollCancel();
    // Whether the rows are dense enough for the SIMD blocks.
    bool UseDenseBlocks(std::size_t n) const;
    // Fill the triangle by the sparse merge or by dense blocks of rows;
    // false when cancelled. finite turns false at a NaN or infinite value.
    bool ComputeMerge(const SVMKernelFunction* kernel, std::size_t n, bool& finite, HugePageFaultIn& faultIn);
    bool ComputeDense(std::size_t n, bool& finite, HugePageFaultIn& faultIn);
    // Through SVMSparseGroups when the rows fit its masks; applied turns
    // false (nothing written) when they do not.
    bool ComputeGroups(std::size_t n, bool& finite, bool& applied, HugePageFaultIn& faultIn);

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
};

#endif
