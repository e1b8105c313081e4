#ifndef ZANSVM_KERNEL_SVMKERNELFUNCTION_H
#define ZANSVM_KERNEL_SVMKERNELFUNCTION_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/VectorPrimitives.h"

// A kernel K(x, y). Evaluation keeps no state and allocates nothing.
class SVMKernelFunction {
public:
    virtual ~SVMKernelFunction() = default;
    virtual double EvaluateDense(const std::vector<double>& x, const std::vector<double>& y) const = 0;
    virtual double EvaluateSparse(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                                  const std::vector<std::int32_t>& yIndices, const std::vector<double>& yValues) const = 0;
};

// The primitives on the library's vectors; a value list shorter than its
// index list bounds the walk, so a malformed vector is never read past its end.
inline double SparseDot(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                        const std::vector<std::int32_t>& yIndices, const std::vector<double>& yValues) {
    return SparseDot(xIndices.data(), xValues.data(), std::min(xIndices.size(), xValues.size()), yIndices.data(),
                     yValues.data(), std::min(yIndices.size(), yValues.size()));
}
inline double SparseSquaredDistance(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                                    const std::vector<std::int32_t>& yIndices, const std::vector<double>& yValues) {
    return SparseSquaredDistance(xIndices.data(), xValues.data(), std::min(xIndices.size(), xValues.size()),
                                 yIndices.data(), yValues.data(), std::min(yIndices.size(), yValues.size()));
}
inline double DenseDot(const std::vector<double>& x, const std::vector<double>& y) {
    return DenseDot(x.data(), x.size(), y.data(), y.size());
}
inline double DenseSquaredDistance(const std::vector<double>& x, const std::vector<double>& y) {
    return DenseSquaredDistance(x.data(), x.size(), y.data(), y.size());
}

#endif
