#include "core/VectorPrimitives.h"

#include <algorithm>

// The merges walk both index lists once, in index order: the SIMD kernel
// block sums its lanes in the same order, so the two agree bit for bit.

double SparseDot(const std::int32_t* xi, const double* xv, std::size_t nx, const std::int32_t* yi, const double* yv,
                 std::size_t ny) {
    double sum = 0.0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < nx && j < ny) {
        if (xi[i] == yi[j]) {
            sum += yv[j] * xv[i];
            ++i;
            ++j;
        } else if (xi[i] < yi[j]) {
            ++i;
        } else {
            ++j;
        }
    }
    return sum;
}

double SparseSquaredDistance(const std::int32_t* xi, const double* xv, std::size_t nx, const std::int32_t* yi,
                             const double* yv, std::size_t ny) {
    double sum = 0.0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < nx && j < ny) {
        if (xi[i] == yi[j]) {
            const double d = xv[i] - yv[j];
            sum += d * d;
            ++i;
            ++j;
        } else if (xi[i] > yi[j]) {
            sum += yv[j] * yv[j];
            ++j;
        } else {
            sum += xv[i] * xv[i];
            ++i;
        }
    }
    for (; i < nx; ++i) sum += xv[i] * xv[i];
    for (; j < ny; ++j) sum += yv[j] * yv[j];
    return sum;
}

double DenseDot(const double* x, std::size_t nx, const double* y, std::size_t ny) {
    const std::size_t n = std::min(nx, ny);
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) sum += y[k] * x[k];
    return sum;
}

double DenseSquaredDistance(const double* x, std::size_t nx, const double* y, std::size_t ny) {
    const std::size_t n = std::min(nx, ny);
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double d = x[k] - y[k];
        sum += d * d;
    }
    for (std::size_t k = n; k < nx; ++k) sum += x[k] * x[k];
    return sum;
}
