/*
 * Computes inner products and squared distances of two vectors, in a sparse and a dense form. The
 * sparse functions advance two positions through sorted index lists, while the dense ones pair
 * elements by position. None of them keeps state or allocates.
 */
#include "kernel/VectorPrimitives.h"

#include <algorithm>
#include <cstddef>

// The merges walk both index lists once; a value list shorter than its index
// list bounds the walk, so a malformed vector is never read past its end.

double SparseDot(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                 const std::vector<std::int32_t>& yIndices, const std::vector<double>& yValues) {
    const std::size_t nx = std::min(xIndices.size(), xValues.size());
    const std::size_t ny = std::min(yIndices.size(), yValues.size());
    double sum = 0.0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < nx && j < ny) {
        if (xIndices[i] == yIndices[j]) {
            sum += yValues[j] * xValues[i];
            ++i;
            ++j;
        } else if (xIndices[i] < yIndices[j]) {
            // The lists increase, so the smaller index cannot turn up later in the other vector;
            // its product is 0 and it can be skipped.
            ++i;
        } else {
            ++j;
        }
    }
    return sum;
}

// An index present in one vector alone counts as a difference from 0. For x = {0: 1, 2: 3} and y =
// {2: 1, 5: 2} the sum is 1 + 4 + 4 = 9.
double SparseSquaredDistance(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                             const std::vector<std::int32_t>& yIndices, const std::vector<double>& yValues) {
    const std::size_t nx = std::min(xIndices.size(), xValues.size());
    const std::size_t ny = std::min(yIndices.size(), yValues.size());
    double sum = 0.0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < nx && j < ny) {
        if (xIndices[i] == yIndices[j]) {
            const double d = xValues[i] - yValues[j];
            sum += d * d;
            ++i;
            ++j;
        } else if (xIndices[i] > yIndices[j]) {
            sum += yValues[j] * yValues[j];
            ++j;
        } else {
            sum += xValues[i] * xValues[i];
            ++i;
        }
    }
    // At most one of these two loops runs, since the merge stops when either list is used up.
    for (; i < nx; ++i) sum += xValues[i] * xValues[i];
    for (; j < ny; ++j) sum += yValues[j] * yValues[j];
    return sum;
}

// Positions of x beyond the end of y read y as 0 instead of past its end.

double DenseDot(const std::vector<double>& x, const std::vector<double>& y) {
    const std::size_t n = std::min(x.size(), y.size());
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) sum += y[k] * x[k];
    return sum;
}

double DenseSquaredDistance(const std::vector<double>& x, const std::vector<double>& y) {
    const std::size_t n = std::min(x.size(), y.size());
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double d = x[k] - y[k];
        sum += d * d;
    }
    // For x = {1, 2, 3} and y = {1, 0} the paired part gives 4 and this tail adds 9.
    for (std::size_t k = n; k < x.size(); ++k) sum += x[k] * x[k];
    return sum;
}
