/*
 * Scores rows of data against a weighted list of support rows. Building runs in a fixed order:
 * Begin, then AddRow with its AddTerm calls for each support row, SetBias at some point after
 * Begin, and Finish last. Finish picks how kernel values are produced: a dense block, sparse
 * groups, or plain merges when neither is available. The scoring methods then add weight times
 * kernel value in support-row order and add the bias last, which keeps their floating-point sums
 * comparable. The support rows are read through a pointer to the caller's set.
 */
#include "kernel/SVMSupportExpansion.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/SVMKernelBlockCore.h"
#include "data/SVMDataRow.h"
#include "data/SVMDataSet.h"
#include "interface/SVMSettings.h"
#include "kernel/SVMKernelMatrix.h"

SVMSupportExpansion::SVMSupportExpansion()
    : fSet(nullptr),
      fKernel(),
      fHasKernel(false),
      fKernelType(-1),
      fGamma(0.0),
      fCoef0(0.0),
      fDegree(0),
      fOutputs(0),
      fBias(),
      fRecords(),
      fTermStart(1, 0u),
      fTermOutput(),
      fTermWeight(),
      fRows(),
      fHasBlock(false),
      fGroups(),
      fHasGroups(false),
      fSingle(false) {}

SVMSupportExpansion::~SVMSupportExpansion() { Clear(); }

// fHasKernel guards the release, so a holder is released once even when Clear runs again from
// Begin or the destructor. fTermStart goes back to a single 0 rather than to empty, because AddRow
// reads its last entry. fRows keeps its contents, but nothing reads them while fHasBlock is false.
void SVMSupportExpansion::Clear() {
    if (fHasKernel) ReleaseKernelHolder(fKernel);
    fHasKernel = false;
    fKernelType = -1;
    fSet = nullptr;
    fOutputs = 0;
    fBias.clear();
    fRecords.clear();
    fTermStart.assign(1, 0u);
    fTermOutput.clear();
    fTermWeight.clear();
    fHasBlock = false;
    fGroups.Clear();
    fHasGroups = false;
    fSingle = false;
}

// Only the address of the set is kept, so the set must outlive every later Finish and scoring
// call. The kernel parameters are copied out of the settings for the batched evaluations.
void SVMSupportExpansion::Begin(const SVMSettings& settings, const SVMDataSet& set, std::uint32_t outputs) {
    Clear();
    fSet = &set;
    fKernel = CreateKernelHolder(settings);
    fHasKernel = true;
    fKernelType = settings.GetKernelType();
    fGamma = settings.GetGamma();
    fCoef0 = settings.GetBias();
    fDegree = settings.GetDegree();
    fOutputs = outputs;
    fBias.assign(outputs, 0.0);
}

void SVMSupportExpansion::AddRow(std::uint32_t record) {
    fRecords.push_back(record);
    fTermStart.push_back(fTermStart.back());
}

// Moves the end of the last row's range past the new term, so a row must have been added first. A
// row with two terms followed by a row with one takes fTermStart from {0} through {0, 0}, {0, 2}
// and {0, 2, 2} to {0, 2, 3}.
void SVMSupportExpansion::AddTerm(std::uint32_t output, double weight) {
    fTermOutput.push_back(output);
    fTermWeight.push_back(weight);
    fTermStart.back() = static_cast<std::uint32_t>(fTermOutput.size());
}

void SVMSupportExpansion::SetBias(std::uint32_t output, double bias) { fBias[output] = bias; }

void SVMSupportExpansion::Finish(const SVMSettings& settings) {
    std::vector<const SVMDataRow*> rows;
    rows.reserve(fRecords.size());
    for (const std::uint32_t record : fRecords) rows.push_back(fSet->GetRow(record));
    fHasBlock = fRows.Assign(settings, rows);
    fGroups.Clear();
    fHasGroups = false;
    SVMKernelBlockCore known;
    // Groups are tried only when the dense block was refused. The kernel parameters are passed as
    // zeros because just the returned flag is used here.
    if (!fHasBlock && SVMDenseRowBlock::IsEnabled() && known.SetKernel(fKernelType, 0.0, 0.0, 0)) {
        try {
            std::vector<SparseRowView> views;
            views.reserve(rows.size());
            for (const SVMDataRow* row : rows) {
                views.push_back({row->indices.data(), row->values.data(),
                                 std::min(row->indices.size(), row->values.size())});
            }
            fHasGroups = fGroups.Assign(views.data(), views.size());
        } catch (const std::bad_alloc&) {
            // The merges need no copy and give the same values.
            fGroups.Clear();
            fHasGroups = false;
        }
    }
    // Equal counts alone do not prove one term a row: two rows with 2 and 0 terms also have 2
    // terms in total. The loop catches this, since fTermStart is then {0, 2, 2} and its entry 1 is
    // not 1.
    fSingle = fOutputs == 1 && fTermWeight.size() == fRecords.size();
    for (std::size_t r = 0; fSingle && r < fRecords.size(); ++r) fSingle = fTermStart[r + 1] == r + 1;
}

double SVMSupportExpansion::KernelAt(const SVMDataRow& x, std::size_t r) const {
    if (fHasBlock) {
        // The same value as DecisionValues takes from the block.
        double k = 0.0;
        fRows.Evaluate(x, r, r + 1, &k);
        return k;
    }
    return EvaluateKernel(fKernel, x, *fSet->GetRow(fRecords[r]));
}

template <class Use>
void SVMSupportExpansion::ForEachMergedKernel(const SVMDataRow& x, Use&& use) const {
    // The views and values of a batch on the stack: nothing allocated.
    constexpr std::size_t kBatch = 64;
    SparseRowView rows[kBatch];
    double kv[kBatch];
    const std::size_t m = fRecords.size();
    const std::size_t nx = std::min(x.indices.size(), x.values.size());
    if (fHasGroups) {
        // The query's buffers stay with the thread between records, all zero
        // between uses: scoring allocates nothing after the first record.
        thread_local std::vector<double> dense;
        thread_local std::vector<std::uint64_t> mask;
        SVMSparseGroups::Query query;
        // Borrows the thread's buffers for this query; the second Swap hands them back, whether or
        // not the row fitted.
        query.Swap(dense, mask);
        const bool fits = query.Set(fGroups, x.indices.data(), x.values.data(), nx);
        for (std::size_t r0 = 0; fits && r0 < m; r0 += kBatch) {
            // The last batch may be short: 150 support rows are taken as 64, 64 and 22.
            const std::size_t n = std::min(kBatch, m - r0);
            fGroups.Evaluate(fKernelType, fGamma, fCoef0, fDegree, query, r0, r0 + n, kv);
            for (std::size_t k = 0; k < n; ++k) use(r0 + k, kv[k]);
        }
        query.Swap(dense, mask);
        // When the query did not fit, use has not been called yet, so the merges below still visit
        // each support row exactly once.
        if (fits) return;
    }
    for (std::size_t r0 = 0; r0 < m; r0 += kBatch) {
        const std::size_t n = std::min(kBatch, m - r0);
        for (std::size_t k = 0; k < n; ++k) {
            const SVMDataRow& y = *fSet->GetRow(fRecords[r0 + k]);
            rows[k] = {y.indices.data(), y.values.data(), std::min(y.indices.size(), y.values.size())};
        }
        SVMKernelBlockCore::EvaluateMerge(fKernelType, fGamma, fCoef0, fDegree, x.indices.data(), x.values.data(), nx,
                                          rows, n, kv);
        for (std::size_t k = 0; k < n; ++k) use(r0 + k, kv[k]);
    }
}

void SVMSupportExpansion::DecisionValues(const SVMDataRow& x, double* values) const {
    if (fSingle) {
        // The same sums as below, without the term lists.
        const double* w = fTermWeight.data();
        // Stays 0 when there is neither a block nor a kernel object, and the output is then just
        // its bias.
        double value = 0.0;
        if (fHasBlock) {
            fRows.ForEachKernel(x, [&](std::size_t r, double kv) { value += w[r] * kv; });
        } else if (GetKernelFunction(fKernel) != nullptr) {
            ForEachMergedKernel(x, [&](std::size_t r, double kv) { value += w[r] * kv; });
        }
        values[0] = value + fBias[0];
        return;
    }
    std::fill(values, values + fOutputs, 0.0);
    const auto spread = [&](std::size_t r, double kv) {
        for (std::uint32_t e = fTermStart[r]; e < fTermStart[r + 1]; ++e) values[fTermOutput[e]] += fTermWeight[e] * kv;
    };
    if (fHasBlock) {
        fRows.ForEachKernel(x, spread);
    } else {
        ForEachMergedKernel(x, spread);
    }
    for (std::uint32_t o = 0; o < fOutputs; ++o) values[o] += fBias[o];
}

double SVMSupportExpansion::DecisionValue(const SVMDataRow& x, std::uint32_t output) const {
    double value = 0.0;
    for (std::size_t r = 0; r < fRecords.size(); ++r) {
        for (std::uint32_t e = fTermStart[r]; e < fTermStart[r + 1]; ++e) {
            // The kernel is evaluated inside the match, so a row whose terms all belong to other
            // outputs costs only the scan of its terms.
            if (fTermOutput[e] == output) value += fTermWeight[e] * KernelAt(x, r);
        }
    }
    return value + fBias[output];
}

// The support rows form the outer loop, yet each output still receives its terms in support order,
// as in DecisionValues.
void SVMSupportExpansion::MatrixDecisionValues(const double* packed, std::size_t r0, std::size_t r1,
                                               double* values) const {
    const std::size_t width = fOutputs;
    std::fill(values, values + (r1 - r0) * width, 0.0);
    // Without a kernel object every kernel value is 0, in the matrix as in DecisionValues.
    if (GetKernelFunction(fKernel) != nullptr) {
        for (std::size_t s = 0; s < fRecords.size(); ++s) {
            const std::uint64_t q = fRecords[s];
            // K(q, r) for q > r lies in row q of the triangle: a block of rows
            // reads one cache line of row q for all of them.
            const double* line = q >= r1 ? packed + SVMKernelMatrix::PackedIndex(q, r0) : nullptr;
            for (std::size_t r = r0; r < r1; ++r) {
                double kv;
                if (line != nullptr) {
                    // With r0 = 4, r1 = 8 and q = 10, line starts at 55 + 4 = 59, and r = 6 reads
                    // entry 61, which is (10, 6).
                    kv = line[r - r0];
                } else {
                    // A support row before r1 can lie on either side of r, so the larger index is
                    // passed first. For q = 5, r = 4 reads (5, 4) at 19 and r = 6 reads (6, 5) at
                    // 26.
                    kv = q <= r ? packed[SVMKernelMatrix::PackedIndex(r, q)]
                                : packed[SVMKernelMatrix::PackedIndex(q, r)];
                }
                if (fSingle) {
                    // With a single output the width is 1, and term s belongs to support row s.
                    values[r - r0] += fTermWeight[s] * kv;
                    continue;
                }
                double* out = values + (r - r0) * width;
                for (std::uint32_t e = fTermStart[s]; e < fTermStart[s + 1]; ++e) {
                    out[fTermOutput[e]] += fTermWeight[e] * kv;
                }
            }
        }
    }
    for (std::size_t r = r0; r < r1; ++r) {
        double* out = values + (r - r0) * width;
        for (std::uint32_t o = 0; o < fOutputs; ++o) out[o] += fBias[o];
    }
}
