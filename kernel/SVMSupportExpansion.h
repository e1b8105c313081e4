#ifndef ZANSVM_KERNEL_SVMSUPPORTEXPANSION_H
#define ZANSVM_KERNEL_SVMSUPPORTEXPANSION_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/SVMSparseGroups.h"
#include "kernel/SVMDenseRowBlock.h"
#include "kernel/SVMKernelHolder.h"

class SVMDataRow;
class SVMDataSet;
class SVMSettings;

// The decision functions of a trained model as one kernel expansion:
// output o of a row x is the sum over the support rows r, in their order,
// of w(r, o) K(x, row r), plus the bias of o. Each support row is evaluated
// once and spread over every output it has a term in (a classifier's pairs,
// a regressor's one function). The rows are rows of the training set; the
// expansion keeps them feature-major for the SIMD kernels when that is worth
// it, and the kernel of the settings it was made with. Every way of scoring
// (a record, one output of a record, rows of the packed kernel matrix) sums
// the same terms in the same order, so they agree bit for bit.
class SVMSupportExpansion {
public:
    SVMSupportExpansion();
    ~SVMSupportExpansion();
    SVMSupportExpansion(const SVMSupportExpansion&) = delete;
    SVMSupportExpansion& operator=(const SVMSupportExpansion&) = delete;

    // Drops the previous expansion and starts one of the given number of
    // outputs over rows of the set, all biases 0, with the settings' kernel.
    void Begin(const SVMSettings& settings, const SVMDataSet& set, std::uint32_t outputs);
    // Appends the support row at position record of the set (< its row count);
    // its terms follow.
    void AddRow(std::uint32_t record);
    // A term of the last row added; output < the number of outputs.
    void AddTerm(std::uint32_t output, double weight);
    void SetBias(std::uint32_t output, double bias);
    // Makes the SIMD copy of the rows when SVMDenseRowBlock::Assign allows
    // it, or else, for sparse rows whose columns fit, their groups over
    // column masks (SVMSparseGroups).
    void Finish(const SVMSettings& settings);
    // Drops everything: no outputs, no kernel.
    void Clear();

    std::size_t GetNumOfRows() const { return fRecords.size(); }
    std::uint32_t GetNumOfOutputs() const { return fOutputs; }
    // Whether scoring takes the SIMD copy rather than the sparse merge.
    bool HasVectorKernels() const { return fHasBlock; }
    // Whether scoring takes the groups over column masks rather than the merges.
    bool HasSparseGroups() const { return fHasGroups; }

    // values[o] for every output o of row x. Allocates nothing.
    void DecisionValues(const SVMDataRow& x, double* values) const;
    // Output o alone: only the rows with a term in it are evaluated.
    double DecisionValue(const SVMDataRow& x, std::uint32_t output) const;
    // The outputs of the set's rows r0 <= r < r1 from the packed lower
    // triangle of their kernel matrix (SVMKernelMatrix::PackedIndex), which
    // must hold every row of the set up to the largest support row and r1:
    // values[(r - r0) * outputs + o]. Allocates nothing.
    void MatrixDecisionValues(const double* packed, std::size_t r0, std::size_t r1, double* values) const;

private:
    // K(x, support row r), from the block when there is one.
    double KernelAt(const SVMDataRow& x, std::size_t r) const;
    // use(r, K(x, support row r)) for every r in order, through the groups
    // or by the sparse merges in batches: the values of KernelAt without the
    // block.
    template <class Use>
    void ForEachMergedKernel(const SVMDataRow& x, Use&& use) const;

    const SVMDataSet* fSet;
    SVMKernelHolder fKernel;
    bool fHasKernel;
    // The kernel's parameters, for the batched merges.
    std::int32_t fKernelType;
    double fGamma;
    double fCoef0;
    std::int32_t fDegree;
    std::uint32_t fOutputs;
    std::vector<double> fBias;
    // Support row r is row fRecords[r] of the set; its terms are entries
    // fTermStart[r] to fTermStart[r + 1] of fTermOutput and fTermWeight.
    std::vector<std::uint32_t> fRecords;
    std::vector<std::uint32_t> fTermStart;
    std::vector<std::uint32_t> fTermOutput;
    std::vector<double> fTermWeight;
    SVMDenseRowBlock fRows;
    bool fHasBlock;
    SVMSparseGroups fGroups;
    bool fHasGroups;
    // One output and one term a row (a regressor, a two-class classifier):
    // row r's weight is fTermWeight[r], summed in a register.
    bool fSingle;
};

#endif
