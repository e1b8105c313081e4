#include "solver/SVMQPProblem.h"

#include <algorithm>
#include <cstddef>

#include "data/SVMDataSet.h"
#include "interface/SVMSettings.h"

SVMQPProblem::SVMQPProblem(SVMDataSet* dataSet_, SVMSettings* settings_, SVMKernelMatrix* kernelMatrix_)
    : settings(settings_),
      dataSet(dataSet_),
      kernelMatrix(kernelMatrix_),
      labelsFolded(settings_ != nullptr && settings_->GetModelType() >= SVMConst::CSVC &&
                   settings_->GetModelType() <= SVMConst::EpsilonSVR),
      positiveCount(0),
      negativeCount(0),
      kernelValues(kernelMatrix_ != nullptr ? kernelMatrix_->GetValues() : nullptr) {}

SVMQPProblem::~SVMQPProblem() = default;

void SVMQPProblem::Clear() {
    variableValues = nullptr;
    indexMap.clear();
    labels.clear();
    positiveCount = 0;
    negativeCount = 0;
}

void SVMQPProblem::AddVariable(int row, std::int16_t label) {
    variableValues = nullptr;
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
    if (settings != nullptr && settings->GetModelType() == SVMConst::EpsilonSVR) {
        indexMap.reserve(2 * n);
        labels.reserve(2 * n);
        for (std::size_t r = 0; r < n; ++r) AddVariable(static_cast<int>(r), 1);
        for (std::size_t r = 0; r < n; ++r) AddVariable(static_cast<int>(r), -1);
    }
    return ZanSvm::ZanStatus();
}

void SVMQPProblem::GetQColumn(int i, std::size_t count, double* out) const {
    count = std::min(count, indexMap.size());
    if (kernelValues == nullptr) {
        std::fill(out, out + count, 0.0);
        return;
    }
    if (variableValues != nullptr) {
        const double* row = variableValues + static_cast<std::size_t>(i) * indexMap.size();
        const std::int16_t li = labels[static_cast<std::size_t>(i)];
        const std::int16_t* y = labels.data();
        if (labelsFolded) {
            for (std::size_t t = 0; t < count; ++t) out[t] = static_cast<double>(li * y[t]) * row[t];
        } else {
            std::copy(row, row + count, out);
        }
        return;
    }
    const std::uint64_t r = static_cast<std::uint64_t>(indexMap[static_cast<std::size_t>(i)]);
    if (squareValues != nullptr) {
        const double* row = squareValues + r * squareStride;
        const std::int32_t* map = indexMap.data();
        const std::int16_t li = labels[static_cast<std::size_t>(i)];
        for (std::size_t t = 0; t < count; ++t) {
            const double k = row[map[t]];
            out[t] = labelsFolded ? static_cast<double>(li * labels[t]) * k : k;
        }
        return;
    }
    // K(r, s) for s <= r is the contiguous row r; for s > r it sits in row s,
    // one cache line (and past a few hundred rows one page) per value.
    const double* row = kernelValues + SVMKernelMatrix::PackedIndex(r, 0);
    const std::int32_t* map = indexMap.data();
    const std::int16_t li = labels[static_cast<std::size_t>(i)];
    // Far enough ahead to cover a miss to memory, near enough to stay cached.
    constexpr std::size_t kAhead = 24;
    for (std::size_t t = 0; t < count; ++t) {
        if (t + kAhead < count) {
            const std::uint64_t a = static_cast<std::uint64_t>(map[t + kAhead]);
            if (a > r) __builtin_prefetch(kernelValues + SVMKernelMatrix::PackedIndex(a, r));
        }
        const std::uint64_t s = static_cast<std::uint64_t>(map[t]);
        const double k = s <= r ? row[s] : kernelValues[SVMKernelMatrix::PackedIndex(s, r)];
        out[t] = labelsFolded ? static_cast<double>(li * labels[t]) * k : k;
    }
}

void SVMQPProblem::CopyVariableValues(double* out) const {
    const std::size_t l = indexMap.size();
    const std::int32_t* map = indexMap.data();
    if (squareValues != nullptr) {
        for (std::size_t i = 0; i < l; ++i) {
            const double* row = squareValues + static_cast<std::uint64_t>(map[i]) * squareStride;
            double* to = out + i * l;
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
