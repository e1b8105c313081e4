#ifndef ZANSVM_SOLVER_SVMQPPROBLEM_H
#define ZANSVM_SOLVER_SVMQPPROBLEM_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interface/ZanStatus.h"
#include "kernel/SVMKernelMatrix.h"

class SVMDataSet;
class SVMDenseRowBlock;
class SVMSettings;
class SVMVariableMatrix;

// The solver's view of one dual problem: each variable maps to a row of the
// kernel matrix and carries a label +1 or -1; Q(i, j) = y_i y_j K(row_i, row_j).
class SVMQPProblem {
public:
    SVMQPProblem(SVMDataSet* dataSet, SVMSettings* settings, SVMKernelMatrix* kernelMatrix);
    ~SVMQPProblem();

    double GetK(int i, int j) const {
        if (variableValues != nullptr) {
            return variableValues[static_cast<std::size_t>(i) * indexMap.size() + static_cast<std::size_t>(j)];
        }
        const std::uint64_t r = static_cast<std::uint64_t>(indexMap[i]);
        const std::uint64_t s = static_cast<std::uint64_t>(indexMap[j]);
        if (squareValues != nullptr) return squareValues[r * squareStride + s];
        kernelMatrix->EnsureRow(static_cast<std::size_t>(s <= r ? r : s));
        return kernelValues[s <= r ? SVMKernelMatrix::PackedIndex(r, s) : SVMKernelMatrix::PackedIndex(s, r)];
    }
    double GetQ(int i, int j) const {
        return labelsFolded ? static_cast<double>(labels[i] * labels[j]) * GetK(i, j) : GetK(i, j);
    }
    double GetQD(int i) const {
        const std::uint64_t r = static_cast<std::uint64_t>(indexMap[i]);
        const double* diagonal = kernelMatrix != nullptr ? kernelMatrix->GetDiagonal() : nullptr;
        const double k = variableValues != nullptr ? variableValues[static_cast<std::size_t>(i) * (indexMap.size() + 1)]
                         : squareValues != nullptr ? squareValues[r * (squareStride + 1)]
                         : diagonal != nullptr     ? diagonal[r]
                                                   : kernelValues[SVMKernelMatrix::PackedIndex(r, r)];
        return labelsFolded ? static_cast<double>(labels[i] * labels[i]) * k : k;
    }

    // out[t] = GetQ(i, t) for t < count, each value read once; the reads
    // beyond the diagonal stride through the triangle and are prefetched.
    // Fastest when the variables name consecutive rows. A pending copy
    // (SetPendingCopy) is attached once its number of column reads is done.
    // On a large matrix of dense rows with few features the values beyond
    // the diagonal are evaluated again instead, through the SIMD blocks
    // that computed them: the same operations, so the same bits, and
    // cheaper than a miss to memory per value. On a matrix that computes
    // its rows on demand they are always evaluated (or, where the view's
    // rows cannot be, every row is computed and read).
    void GetQColumn(int i, std::size_t count, double* out);
    // K(row of i, row of t) for t < count, without the labels: the copy's
    // row itself when one is attached (valid while it stays attached),
    // otherwise `buffer` filled as GetQColumn fills it.
    const double* GetKColumn(int i, std::size_t count, double* buffer);
    // When GetQColumn evaluates instead of reading: where it pays (the
    // default), never (every value read, so that the two can be compared),
    // or wherever the matrix came from the SIMD blocks (for tests).
    enum class ColumnEvaluation { Never, WherePays, Always };
    static ColumnEvaluation GetColumnEvaluation();
    static void SetColumnEvaluation(ColumnEvaluation mode);
    // Whether this view evaluates its column values beyond the diagonal.
    bool EvaluatesColumns();
    // Starts fetching the kernel value of variables i and t into the cache.
    void PrefetchQ(int i, int t) const {
        if (variableValues != nullptr) {
            __builtin_prefetch(variableValues + static_cast<std::size_t>(i) * indexMap.size() +
                               static_cast<std::size_t>(t));
            return;
        }
        const std::uint64_t r = static_cast<std::uint64_t>(indexMap[i]);
        const std::uint64_t s = static_cast<std::uint64_t>(indexMap[t]);
        if (squareValues != nullptr) {
            __builtin_prefetch(squareValues + r * squareStride + s);
            return;
        }
        const std::uint64_t at = s <= r ? SVMKernelMatrix::PackedIndex(r, s) : SVMKernelMatrix::PackedIndex(s, r);
        __builtin_prefetch(kernelValues + at);
    }

    // Reads the kernel values from a square copy of the matrix instead: row
    // r at square + r * stride holds K(r, 0..n-1), the packed matrix's values.
    // Its rows are contiguous, so a column read no longer strides through
    // the triangle; the values, and so every step, stay the same. Null
    // returns to the packed matrix. The copy must outlive its use here.
    void SetSquareValues(const double* square, std::size_t stride) {
        squareValues = square;
        squareStride = square != nullptr ? stride : 0;
    }

    // Reads the kernel values from a copy in variable order instead: values
    // + i l holds K(row of i, row of t) for the view's l variables t, the
    // same values the matrix holds, so a column read is one contiguous
    // pass. Any change of the variables (Clear, AddVariable) returns the view to
    // the matrix. The copy must outlive its use here.
    void SetVariableValues(const double* values) { variableValues = values; }
    // Writes the values such a copy holds, l x l for the view's l variables.
    void CopyVariableValues(double* out);
    bool HasVariableValues() const { return variableValues != nullptr; }
    // Attaches `copy` (copy->Attach(*this)) only after `afterColumns` more
    // column reads, in the middle of a solve: a short solve reads its few
    // columns from the matrix and never pays for the copy's l x l values
    // and fresh memory. Same values, so every step stays the same. Any
    // change of the variables, or 0 columns, drops the pending copy.
    void SetPendingCopy(SVMVariableMatrix* copy, std::uint64_t afterColumns);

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
    const double* squareValues = nullptr;
    const double* variableValues = nullptr;
    std::size_t squareStride = 0;
    SVMVariableMatrix* pendingCopy = nullptr;
    std::uint64_t pendingColumns = 0;
    // The variables' rows in variable order, in blocks, for evaluated
    // columns; made (and rowBlockReady decided) at the first column read
    // after a change of the variables.
    std::vector<SVMDenseRowBlock> rowBlocks;
    bool rowBlockChecked = false;
    bool rowBlockReady = false;
    // Where the variables name rising rows, each once, at least half the
    // rows from the first variable's to the last's: per such row whether a
    // variable names it, so that a square matrix's row is read in vectors
    // and its kept values packed (SVMKeptValues) instead of gathered one by
    // one. Made (keepReady decided) at the first such read after a change
    // of the variables.
    std::vector<std::uint8_t> keep;
    std::size_t keepFirst = 0;
    bool keepChecked = false;
    bool keepReady = false;

    void PrepareKeep();

    void PrepareRowBlock();
    // Makes the blocks where evaluation pays, or wherever it can when required.
    void PrepareEvaluation(bool required);
    void AttachPendingCopy();
    void Column(int i, std::size_t count, double* out, bool folded);
};

#endif
