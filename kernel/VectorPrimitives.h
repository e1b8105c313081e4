#ifndef ZANSVM_KERNEL_VECTORPRIMITIVES_H
#define ZANSVM_KERNEL_VECTORPRIMITIVES_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Inner products and squared distances of sparse vectors (strictly
// increasing index lists with their values) and of dense vectors.
double SparseDot(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                 const std::vector<std::int32_t>& yIndices, const std::vector<double>& yValues);
double SparseSquaredDistance(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                             const std::vector<std::int32_t>& yIndices, const std::vector<double>& yValues);
// A sparse row's arrays: count entries at increasing indices.
struct SparseRowView {
    const std::int32_t* indices;
    const double* values;
    std::size_t count;
};
// out[r] = SparseSquaredDistance(x, rows[r]) for r < count, bit for bit,
// several rows at a time.
void SparseSquaredDistances(const std::int32_t* xIndices, const double* xValues, std::size_t nx,
                            const SparseRowView* rows, std::size_t count, double* out);
// y must be at least as long as x.
double DenseDot(const std::vector<double>& x, const std::vector<double>& y);
double DenseSquaredDistance(const std::vector<double>& x, const std::vector<double>& y);

#endif
