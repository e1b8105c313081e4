#include "kernel/SVMSupportExpansion.h"

#include <algorithm>

#include "data/SVMDataRow.h"
#include "data/SVMDataSet.h"
#include "interface/SVMSettings.h"
#include "kernel/SVMKernelMatrix.h"

SVMSupportExpansion::SVMSupportExpansion()
    : fSet(nullptr),
      fKernel(),
      fHasKernel(false),
      fOutputs(0),
      fBias(),
      fRecords(),
      fTermStart(1, 0u),
      fTermOutput(),
      fTermWeight(),
      fRows(),
      fHasBlock(false),
      fSingle(false) {}

SVMSupportExpansion::~SVMSupportExpansion() { Clear(); }

void SVMSupportExpansion::Clear() {
    if (fHasKernel) ReleaseKernelHolder(fKernel);
    fHasKernel = false;
    fSet = nullptr;
    fOutputs = 0;
    fBias.clear();
    fRecords.clear();
    fTermStart.assign(1, 0u);
    fTermOutput.clear();
    fTermWeight.clear();
    fHasBlock = false;
    fSingle = false;
}

void SVMSupportExpansion::Begin(const SVMSettings& settings, const SVMDataSet& set, std::uint32_t outputs) {
    Clear();
    fSet = &set;
    fKernel = CreateKernelHolder(settings);
    fHasKernel = true;
    fOutputs = outputs;
    fBias.assign(outputs, 0.0);
}

void SVMSupportExpansion::AddRow(std::uint32_t record) {
    fRecords.push_back(record);
    fTermStart.push_back(fTermStart.back());
}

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

void SVMSupportExpansion::DecisionValues(const SVMDataRow& x, double* values) const {
    if (fSingle) {
        // The same sums as below, without the term lists.
        const double* w = fTermWeight.data();
        double value = 0.0;
        if (fHasBlock) {
            fRows.ForEachKernel(x, [&](std::size_t r, double kv) { value += w[r] * kv; });
        } else if (const SVMKernelFunction* kernel = GetKernelFunction(fKernel)) {
            for (std::size_t r = 0; r < fRecords.size(); ++r) {
                const SVMDataRow& y = *fSet->GetRow(fRecords[r]);
                value += w[r] * kernel->EvaluateSparse(x.indices, x.values, y.indices, y.values);
            }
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
        for (std::size_t r = 0; r < fRecords.size(); ++r) spread(r, KernelAt(x, r));
    }
    for (std::uint32_t o = 0; o < fOutputs; ++o) values[o] += fBias[o];
}

double SVMSupportExpansion::DecisionValue(const SVMDataRow& x, std::uint32_t output) const {
    double value = 0.0;
    for (std::size_t r = 0; r < fRecords.size(); ++r) {
        for (std::uint32_t e = fTermStart[r]; e < fTermStart[r + 1]; ++e) {
            if (fTermOutput[e] == output) value += fTermWeight[e] * KernelAt(x, r);
        }
    }
    return value + fBias[output];
}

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
                    kv = line[r - r0];
                } else {
                    kv = q <= r ? packed[SVMKernelMatrix::PackedIndex(r, q)]
                                : packed[SVMKernelMatrix::PackedIndex(q, r)];
                }
                if (fSingle) {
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
