#ifndef ZANSVM_SOLVER_SVMQPPROBLEM_H
#define ZANSVM_SOLVER_SVMQPPROBLEM_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interface/ZanStatus.h"
#include "kernel/SVMKernelMatrix.h"

class SVMDataSet;
class SVMSettings;

// The solver's view of one dual problem: each variable maps to a row of the
// kernel matrix and carries a label +1 or -1; Q(i, j) = y_i y_j K(row_i, row_j).
class SVMQPProblem {
public:
    SVMQPProblem(SVMDataSet* dataSet, SVMSettings* settings, SVMKernelMatrix* kernelMatrix);
    ~SVMQPProblem();

    double GetK(int i, int j) const {
        const std::uint64_t r = static_cast<std::uint64_t>(indexMap[i]);
        const std::uint64_t s = static_cast<std::uint64_t>(indexMap[j]);
        return kernelValues[s <= r ? SVMKernelMatrix::PackedIndex(r, s) : SVMKernelMatrix::PackedIndex(s, r)];
    }
    double GetQ(int i, int j) const {
        return labelsFolded ? static_cast<double>(labels[i] * labels[j]) * GetK(i, j) : GetK(i, j);
    }
    double GetQD(int i) const {
        const std::uint64_t r = static_cast<std::uint64_t>(indexMap[i]);
        const double k = kernelValues[SVMKernelMatrix::PackedIndex(r, r)];
        return labelsFolded ? static_cast<double>(labels[i] * labels[i]) * k : k;
    }

    // out[t] = GetQ(i, t) for t < count, each value read once; the reads
    // beyond the diagonal stride through the triangle and are prefetched.
    // Fastest when the variables name consecutive rows.
    void GetQColumn(int i, std::size_t count, double* out) const;
    // Starts fetching the kernel value of variables i and t into the cache.
    void PrefetchQ(int i, int t) const {
        const std::uint64_t r = static_cast<std::uint64_t>(indexMap[i]);
        const std::uint64_t s = static_cast<std::uint64_t>(indexMap[t]);
        const std::uint64_t at = s <= r ? SVMKernelMatrix::PackedIndex(r, s) : SVMKernelMatrix::PackedIndex(s, r);
        __builtin_prefetch(kernelValues + at);
    }

    ZanSvm::ZanStatus SetUpRegression();

    // Building blocks of a set-up (the classifier's class pairs use them).
    void Clear();
    void AddVariable(int row, std::int16_t label);

    bool IsLabelsFolded() const { return labelsFolded; }
    int GetPositiveCount() const { return positiveCount; }
    int GetNegativeCount() const { return negativeCount; }
    unsigned GetNumOfVariables() const { return static_cast<unsigned>(indexMap.size()); }
    const std::vector<std::int32_t>& GetIndexMap() const { return indexMap; }
    const std::vector<std::int16_t>& GetLabels() const { return labels; }
    SVMDataSet* GetDataSet() const { return dataSet; }

private:
    SVMSettings* settings;
    SVMDataSet* dataSet;
    SVMKernelMatrix* kernelMatrix;
    bool labelsFolded;
    std::int32_t positiveCount;
    std::int32_t negativeCount;
    bool consecutiveRows;  // indexMap holds rows m, m + 1, m + 2, ...
    std::vector<std::int32_t> indexMap;
    std::vector<std::int16_t> labels;
    const double* kernelValues;  // the kernel matrix's values, cached for the hot reads
};

#endif
