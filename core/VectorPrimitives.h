#ifndef ZANSVM_CORE_VECTORPRIMITIVES_H
#define ZANSVM_CORE_VECTORPRIMITIVES_H

#include <cstddef>
#include <cstdint>

// Inner products and squared distances of sparse vectors (nx entries at
// strictly increasing indices xi with values xv) and of dense vectors. Plain
// arrays only, so that the library and the stored-model evaluator sum alike.
double SparseDot(const std::int32_t* xi, const double* xv, std::size_t nx, const std::int32_t* yi, const double* yv,
                 std::size_t ny);
double SparseSquaredDistance(const std::int32_t* xi, const double* xv, std::size_t nx, const std::int32_t* yi,
                             const double* yv, std::size_t ny);
// A sparse row's arrays: count entries at strictly increasing indices.
struct SparseRowView {
    const std::int32_t* indices;
    const double* values;
    std::size_t count;
};
// out[r] = SparseSquaredDistance(x, rows[r]) for r < count, bit for bit,
// several rows at a time.
void SparseSquaredDistances(const std::int32_t* xi, const double* xv, std::size_t nx, const SparseRowView* rows,
                            std::size_t count, double* out);
// out[r] = SparseDot(x, rows[r]) for r < count, bit for bit, several rows
// at a time.
void SparseDots(const std::int32_t* xi, const double* xv, std::size_t nx, const SparseRowView* rows, std::size_t count,
                double* out);
// Positions of x beyond the end of y read y as 0.
double DenseDot(const double* x, std::size_t nx, const double* y, std::size_t ny);
double DenseSquaredDistance(const double* x, std::size_t nx, const double* y, std::size_t ny);

#endif
