#ifndef ZANSVM_KERNEL_VECTORPRIMITIVES_H
#define ZANSVM_KERNEL_VECTORPRIMITIVES_H

#include <cstdint>
#include <vector>

// Inner products and squared distances of sparse vectors (strictly
// increasing index lists with their values) and of dense vectors.
double SparseDot(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                 const std::vector<std::int32_t>& yIndices, const std::vector<double>& yValues);
double SparseSquaredDistance(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                             const std::vector<std::int32_t>& yIndices, const std::vector<double>& yValues);
// y must be at least as long as x.
double DenseDot(const std::vector<double>& x, const std::vector<double>& y);
double DenseSquaredDistance(const std::vector<double>& x, const std::vector<double>& y);

#endif
