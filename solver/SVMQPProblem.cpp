#include "solver/SVMQPProblem.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>

#include "core/SVMKernelBlockCore.h"
#include "data/SVMDataSet.h"
#include "interface/SVMSettings.h"
#include "kernel/SVMDenseRowBlock.h"
#include "solver/SVMSelectionPasses.h"
#include "solver/SVMVariableMatrix.h"

namespace {

std::atomic<SVMQPProblem::ColumnEvaluation> gEvaluation{SVMQPProblem::ColumnEvaluation::WherePays};

// Rows of one block of evaluated columns (some 10 KB at 20 features).
constexpr std::size_t kEvaluatedBlockRows = 64;

template <bool kFolded>
void PutStream(const double* k, const std::int16_t* labels, std::int16_t li, std::size_t n, double* out) {
    constexpr std::size_t kStreamAhead = 256;
    auto put = [&](std::size_t t) { out[t] = kFolded ? static_cast<double>(li * labels[t]) * k[t] : k[t]; };
    std::size_t t = 0;
    for (; t + kStreamAhead < n; t += 8) {
        __builtin_prefetch(k + t + kStreamAhead);
        for (std::size_t j = t; j < t + 8; ++j) put(j);
    }
    for (; t < n; ++t) put(t);
}

// out[t] = y_i y_t row[map[t]] (without the labels unless kFolded) for t <
// n, prefetched ahead as PutStream: the rows a set-up names mostly rise, so
// the reads stream through the row.
template <bool kFolded>
void GatherStream(const double* row, const std::int32_t* map, const std::int16_t* labels, std::int16_t li,
                  std::size_t n, double* out) {
    constexpr std::size_t kGatherAhead = 256;
    auto put = [&](std::size_t t) {
        const double k = row[map[t]];
        out[t] = kFolded ? static_cast<double>(li * labels[t]) * k : k;
    };
    std::size_t t = 0;
    for (; t + kGatherAhead < n; t += 8) {
        __builtin_prefetch(row + map[t + kGatherAhead]);
        for (std::size_t j = t; j < t + 8; ++j) put(j);
    }
    for (; t < n; ++t) put(t);
}

// out[t] = y_i y_t k[t] (k[t] when the labels are not folded) for t < n: a
// stream through k, prefetched ahead, since the hardware's stops at every
// 4 KB page. k may be out itself.
void PutColumn(const double* k, const std::int16_t* labels, std::int16_t li, bool folded, std::size_t n, double* out) {
    if (folded) {
        PutStream<true>(k, labels, li, n, out);
    } else {
        PutStream<false>(k, labels, li, n, out);
    }
}

}  // namespace

SVMQPProblem::ColumnEvaluation SVMQPProblem::GetColumnEvaluation() { return gEvaluation.load(std::memory_order_relaxed); }

void SVMQPProblem::SetColumnEvaluation(ColumnEvaluation mode) { gEvaluation.store(mode, std::memory_order_relaxed); }

// The kernel value pointer is read once here, so the matrix must already have its values and must
// not move them while the view is in use. Label folding is fixed here too, by a range test that
// relies on the order of the model type constants.
SVMQPProblem::SVMQPProblem(SVMDataSet* dataSet_, SVMSettings* settings_, SVMKernelMatrix* kernelMatrix_)
    : settings(settings_),
      dataSet(dataSet_),
      kernelMatrix(kernelMatrix_),
      labelsFolded(settings_ != nullptr && settings_->GetModelType() >= SVMConst::CSVC &&
                   settings_->GetModelType() <= SVMConst::EpsilonSVR),
      positiveCount(0),
      negativeCount(0),
      consecutiveRows(true),
      kernelValues(kernelMatrix_ != nullptr ? kernelMatrix_->GetValues() : nullptr) {}

SVMQPProblem::~SVMQPProblem() = default;

void SVMQPProblem::Clear() {
    variableValues = nullptr;
    pendingCopy = nullptr;
    rowBlockChecked = false;
    keepChecked = false;
    indexMap.clear();
    labels.clear();
    positiveCount = 0;
    negativeCount = 0;
    consecutiveRows = true;
}

void SVMQPProblem::AddVariable(int row, std::int16_t label) {
    variableValues = nullptr;
    pendingCopy = nullptr;
    rowBlockChecked = false;
    keepChecked = false;
    if (!indexMap.empty() && static_cast<std::int64_t>(row) != std::int64_t{indexMap.back()} + 1) consecutiveRows = false;
    indexMap.push_back(row);
    labels.push_back(label);
    if (label > 0) {
        ++positiveCount;
    } else {
        ++negativeCount;
    }
}

ZanSvm::ZanStatus SVMQPProblem::SetUpRegression() {
    Clear();
    std::size_t n = dataSet != nullptr ? dataSet->GetNumOfRows() : 0;
    // A variable may only name a row the kernel matrix holds.
    n = std::min(n, kernelMatrix != nullptr ? kernelMatrix->GetNumOfRows() : std::size_t{0});
    // Three rows give the index map 0, 1, 2, 0, 1, 2 with labels +1, +1, +1, -1, -1, -1. Any other
    // model type leaves the view empty, still with an OK status.
    if (settings != nullptr && settings->GetModelType() == SVMConst::EpsilonSVR) {
        indexMap.reserve(2 * n);
        labels.reserve(2 * n);
        for (std::size_t r = 0; r < n; ++r) AddVariable(static_cast<int>(r), 1);
        for (std::size_t r = 0; r < n; ++r) AddVariable(static_cast<int>(r), -1);
    }
    return ZanSvm::ZanStatus();
}

void SVMQPProblem::SetPendingCopy(SVMVariableMatrix* copy, std::uint64_t afterColumns) {
    pendingCopy = afterColumns > 0 ? copy : nullptr;
    pendingColumns = afterColumns;
}

void SVMQPProblem::PrepareRowBlock() {
    rowBlockChecked = true;
    rowBlockReady = false;
    if (kernelMatrix == nullptr) return;
    // Rows on demand leave the values beyond the diagonal to evaluation;
    // whatever keeps this view from evaluating them computes the rest.
    PrepareEvaluation(kernelMatrix->IsOnDemand());
    if (!rowBlockReady) kernelMatrix->EnsureAll();
}

void SVMQPProblem::PrepareEvaluation(bool required) {
    const ColumnEvaluation mode = GetColumnEvaluation();
    if (mode == ColumnEvaluation::Never || !kernelMatrix->UsedDenseBlocks() || dataSet == nullptr ||
        settings == nullptr || !kernelMatrix->ComputedWith(dataSet, *settings)) {
        return;
    }
    const std::uint64_t n = kernelMatrix->GetNumOfRows();
    const bool always = mode == ColumnEvaluation::Always || required;
    if (!always && SVMKernelMatrix::PackedSize(n) * sizeof(double) < SVMKernelMatrix::kMinEvaluatedMatrixBytes) return;
    std::size_t features = 0;
    std::uint64_t entries = 0;
    for (const std::int32_t r : indexMap) {
        const SVMDataRow* row = dataSet->GetRow(static_cast<std::size_t>(r));
        if (row == nullptr) return;
        features = std::max(features, SVMDenseRowBlock::FeaturesOf(*row));
        entries += std::min(row->indices.size(), row->values.size());
    }
    if (!SVMDenseRowBlock::IsEnabled() || !SVMKernelBlockCore::IsWorthCopy(entries, indexMap.size(), features)) return;
    if (!always && !SVMKernelMatrix::EvaluationPays(features)) return;
    try {
        // Blocks of kEvaluatedBlockRows variables, each laid out feature by
        // feature: a run of rows streams through one block after another
        // instead of through one stream per feature of a single block.
        const std::size_t l = indexMap.size();
        const std::size_t blocks = (l + kEvaluatedBlockRows - 1) / kEvaluatedBlockRows;
        if (rowBlocks.size() < blocks) rowBlocks.resize(blocks);
        for (std::size_t b = 0; b < blocks; ++b) {
            SVMDenseRowBlock& block = rowBlocks[b];
            if (!block.SetKernel(*settings)) return;
            const std::size_t first = b * kEvaluatedBlockRows;
            const std::size_t count = std::min(kEvaluatedBlockRows, l - first);
            block.Reset(count, features);
            for (std::size_t k = 0; k < count; ++k) {
                block.SetRow(k, *dataSet->GetRow(static_cast<std::size_t>(indexMap[first + k])));
            }
        }
        rowBlockReady = true;
    } catch (const std::bad_alloc&) {
        // Reading needs no copy and gives the same values.
        rowBlockReady = false;
    }
}

void SVMQPProblem::PrepareKeep() {
    keepChecked = true;
    keepReady = false;
    const std::size_t l = indexMap.size();
    if (l == 0) return;
    for (std::size_t t = 1; t < l; ++t) {
        if (indexMap[t] <= indexMap[t - 1]) return;
    }
    keepFirst = static_cast<std::size_t>(indexMap[0]);
    const std::size_t span = static_cast<std::size_t>(indexMap[l - 1]) - keepFirst + 1;
    // Packing reads the whole span: where the variables name few of its
    // rows (a pair of ten classes, say), the gather reads less.
    if (2 * l < span) return;
    keep.assign(span, 0);
    for (const std::int32_t r : indexMap) keep[static_cast<std::size_t>(r) - keepFirst] = 0xFF;
    keepReady = true;
}

bool SVMQPProblem::EvaluatesColumns() {
    if (!rowBlockChecked) PrepareRowBlock();
    return rowBlockReady;
}

void SVMQPProblem::GetQColumn(int i, std::size_t count, double* out) {
    AttachPendingCopy();
    Column(i, std::min(count, indexMap.size()), out, labelsFolded);
}

const double* SVMQPProblem::GetKColumn(int i, std::size_t count, double* buffer) {
    AttachPendingCopy();
    count = std::min(count, indexMap.size());
    if (kernelValues != nullptr && variableValues != nullptr) {
        return variableValues + static_cast<std::size_t>(i) * indexMap.size();
    }
    Column(i, count, buffer, false);
    return buffer;
}

void SVMQPProblem::AttachPendingCopy() {
    if (pendingCopy != nullptr && --pendingColumns == 0) {
        SVMVariableMatrix* copy = pendingCopy;
        pendingCopy = nullptr;
        copy->Attach(*this);
    }
}

void SVMQPProblem::Column(int i, std::size_t count, double* out, bool folded) {
    if (kernelValues == nullptr) {
        std::fill(out, out + count, 0.0);
        return;
    }
    if (variableValues != nullptr) {
        const double* row = variableValues + static_cast<std::size_t>(i) * indexMap.size();
        PutColumn(row, labels.data(), labels[static_cast<std::size_t>(i)], folded, count, out);
        return;
    }
    const std::uint64_t r = static_cast<std::uint64_t>(indexMap[static_cast<std::size_t>(i)]);
    if (squareValues != nullptr) {
        const double* row = squareValues + r * squareStride;
        const std::int32_t* map = indexMap.data();
        const std::int16_t li = labels[static_cast<std::size_t>(i)];
        if (!keepChecked) PrepareKeep();
        if (!folded && keepReady && count == indexMap.size()) {
            SVMKeptValues(row + keepFirst, keep.data(), keep.size(), out);
        } else if (!folded) {
            GatherStream<false>(row, map, labels.data(), li, count, out);
        } else {
            GatherStream<true>(row, map, labels.data(), li, count, out);
        }
        return;
    }
    // Decided before any read: on a matrix that computes its rows on demand
    // this also computes what the view cannot evaluate, and then row r.
    if (!rowBlockChecked) PrepareRowBlock();
    kernelMatrix->EnsureRow(static_cast<std::size_t>(r));
    // K(r, s) for s <= r is the contiguous row r; for s > r it sits in row s,
    // one cache line (and past a few hundred rows one page) per value.
    const double* row = kernelValues + SVMKernelMatrix::PackedIndex(r, 0);
    const std::int32_t* map = indexMap.data();
    const std::int16_t* label = labels.data();
    const std::int16_t li = labels[static_cast<std::size_t>(i)];
    auto put = [&](std::size_t t, double k) { out[t] = folded ? static_cast<double>(li * label[t]) * k : k; };
    // The contiguous part of consecutive rows: one stream through row r.
    std::size_t t = 0;
    if (consecutiveRows && count > 0 && static_cast<std::uint64_t>(map[0]) <= r) {
        const std::uint64_t first = static_cast<std::uint64_t>(map[0]);
        t = static_cast<std::size_t>(std::min<std::uint64_t>(count, r - first + 1));
        PutColumn(row + first, label, li, folded, t, out);
    }
    if (rowBlockReady) {
        // Runs of variables beyond the diagonal are consecutive rows of the
        // block: evaluated in one call each.
        const SVMDataRow& x = *dataSet->GetRow(static_cast<std::size_t>(r));
        while (t < count) {
            if (static_cast<std::uint64_t>(map[t]) <= r) {
                put(t, row[map[t]]);
                ++t;
                continue;
            }
            std::size_t u = t + 1;
            while (u < count && static_cast<std::uint64_t>(map[u]) > r) ++u;
            for (std::size_t b = t / kEvaluatedBlockRows; b * kEvaluatedBlockRows < u; ++b) {
                const std::size_t first = b * kEvaluatedBlockRows;
                const std::size_t from = std::max(t, first);
                const std::size_t to = std::min(u, first + kEvaluatedBlockRows);
                rowBlocks[b].Evaluate(x, from - first, to - first, out + from);
            }
            if (folded) PutColumn(out + t, label + t, li, true, u - t, out + t);
            t = u;
        }
        return;
    }
    // The set-ups add variables in increasing rows: the contiguous part comes first.
    for (; t < count && static_cast<std::uint64_t>(map[t]) <= r; ++t) put(t, row[map[t]]);
    if (t == count) return;
    // The strided reads are the solver's floor: the fewer instructions
    // between them, the more of them the core keeps in flight. Far enough
    // ahead to cover a miss to memory, near enough to stay cached.
    constexpr std::size_t kAhead = 48;
    if (consecutiveRows) {
        // Rows s, s + 1, ... from here on, all beyond r: (s + 1, r) lies
        // s + 1 values after (s, r).
        const std::uint64_t s = static_cast<std::uint64_t>(map[t]);
        std::uint64_t at = SVMKernelMatrix::PackedIndex(s, r);
        std::uint64_t step = s + 1;
        const std::size_t ahead = std::min(kAhead, count - t);
        std::uint64_t next = at;
        std::uint64_t nextStep = step;
        for (std::size_t k = 0; k < ahead; ++k) {
            __builtin_prefetch(kernelValues + next);
            next += nextStep++;
        }
        for (const std::size_t stop = count - ahead; t < stop; ++t) {
            __builtin_prefetch(kernelValues + next);
            next += nextStep++;
            put(t, kernelValues[at]);
            at += step++;
        }
        for (; t < count; ++t) {
            put(t, kernelValues[at]);
            at += step++;
        }
        return;
    }
    for (std::size_t k = t; k < std::min(count, t + kAhead); ++k) {
        const std::uint64_t a = static_cast<std::uint64_t>(map[k]);
        if (a > r) __builtin_prefetch(kernelValues + SVMKernelMatrix::PackedIndex(a, r));
    }
    for (; t < count; ++t) {
        if (t + kAhead < count) {
            const std::uint64_t a = static_cast<std::uint64_t>(map[t + kAhead]);
            if (a > r) __builtin_prefetch(kernelValues + SVMKernelMatrix::PackedIndex(a, r));
        }
        const std::uint64_t s = static_cast<std::uint64_t>(map[t]);
        put(t, s <= r ? row[s] : kernelValues[SVMKernelMatrix::PackedIndex(s, r)]);
    }
}

void SVMQPProblem::CopyVariableValues(double* out) {
    const std::size_t l = indexMap.size();
    const std::int32_t* map = indexMap.data();
    if (squareValues != nullptr) {
        if (!keepChecked) PrepareKeep();
        const bool packs = keepReady;
        for (std::size_t i = 0; i < l; ++i) {
            const double* row = squareValues + static_cast<std::uint64_t>(map[i]) * squareStride;
            double* to = out + i * l;
            if (packs) {
                SVMKeptValues(row + keepFirst, keep.data(), keep.size(), to);
                continue;
            }
            for (std::size_t t = 0; t < l; ++t) to[t] = row[map[t]];
        }
        return;
    }
    // Blocks of the lower triangle, each value written to both of its places.
    constexpr std::size_t kBlock = 64;
    for (std::size_t i0 = 0; i0 < l; i0 += kBlock) {
        const std::size_t i1 = std::min(l, i0 + kBlock);
        for (std::size_t j0 = 0; j0 <= i0; j0 += kBlock) {
            for (std::size_t i = i0; i < i1; ++i) {
                const std::size_t j1 = std::min(i + 1, j0 + kBlock);
                for (std::size_t j = j0; j < j1; ++j) {
                    const double k = GetK(static_cast<int>(i), static_cast<int>(j));
                    out[i * l + j] = k;
                    out[j * l + i] = k;
                }
            }
        }
    }
}
