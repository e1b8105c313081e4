#include "core/VectorPrimitives.h"

#include <algorithm>
#include <cstring>

// The merges walk both index lists once, in index order: the SIMD kernel
// block sums its lanes in the same order, so the two agree bit for bit.
// Each step is branch-free (the indices of sparse rows are unpredictable):
// it takes the terms of the plain merge in the same order, adding exactly
// +0.0 where the plain merge adds nothing (the sums start at +0.0, so that
// changes no bit).

namespace {

// v where keep, else +0.0, without a branch.
inline double KeepOrZero(double v, bool keep) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= 0 - static_cast<std::uint64_t>(keep);
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// One merge of SparseSquaredDistance, for running several side by side.
struct DistanceMerge {
    const std::int32_t* yi;
    const double* yv;
    std::size_t ny;
    std::size_t i;
    std::size_t j;
    double sum;

    bool Active(std::size_t nx) const { return i < nx && j < ny; }
    void Step(const std::int32_t* xi, const double* xv) {
        const std::int32_t a = xi[i];
        const std::int32_t b = yi[j];
        // x - y on a shared index, x - 0 = x or 0 - y = -y on one side only:
        // squared, the plain merge's terms bit for bit.
        const double d = KeepOrZero(xv[i], a <= b) - KeepOrZero(yv[j], a >= b);
        sum += d * d;
        i += static_cast<std::size_t>(a <= b);
        j += static_cast<std::size_t>(a >= b);
    }
    double Finish(const std::int32_t* xi, const double* xv, std::size_t nx) {
        while (Active(nx)) Step(xi, xv);
        for (; i < nx; ++i) sum += xv[i] * xv[i];
        for (; j < ny; ++j) sum += yv[j] * yv[j];
        return sum;
    }
};

// One merge of SparseDot, for running several side by side.
struct DotMerge {
    const std::int32_t* yi;
    const double* yv;
    std::size_t ny;
    std::size_t i;
    std::size_t j;
    double sum;

    bool Active(std::size_t nx) const { return i < nx && j < ny; }
    void Step(const std::int32_t* xi, const double* xv) {
        const std::int32_t a = xi[i];
        const std::int32_t b = yi[j];
        sum += KeepOrZero(yv[j] * xv[i], a == b);
        i += static_cast<std::size_t>(a <= b);
        j += static_cast<std::size_t>(a >= b);
    }
    double Finish(const std::int32_t* xi, const double* xv, std::size_t nx) {
        while (Active(nx)) Step(xi, xv);
        return sum;
    }
};

// The rows four at a time, each merge a chain of dependent loads: four
// chains overlap. Each merge takes its own steps in its own order.
template <class Merge>
void MergeRows(const std::int32_t* xi, const double* xv, std::size_t nx, const SparseRowView* rows, std::size_t count,
               double* out) {
    std::size_t r = 0;
    for (; r + 4 <= count; r += 4) {
        Merge m[4];
        for (std::size_t k = 0; k < 4; ++k) m[k] = {rows[r + k].indices, rows[r + k].values, rows[r + k].count, 0, 0, 0.0};
        while (m[0].Active(nx) && m[1].Active(nx) && m[2].Active(nx) && m[3].Active(nx)) {
            for (std::size_t k = 0; k < 4; ++k) m[k].Step(xi, xv);
        }
        for (std::size_t k = 0; k < 4; ++k) out[r + k] = m[k].Finish(xi, xv, nx);
    }
    for (; r < count; ++r) {
        Merge m{rows[r].indices, rows[r].values, rows[r].count, 0, 0, 0.0};
        out[r] = m.Finish(xi, xv, nx);
    }
}

}  // namespace

double SparseDot(const std::int32_t* xi, const double* xv, std::size_t nx, const std::int32_t* yi, const double* yv,
                 std::size_t ny) {
    DotMerge m{yi, yv, ny, 0, 0, 0.0};
    return m.Finish(xi, xv, nx);
}

double SparseSquaredDistance(const std::int32_t* xi, const double* xv, std::size_t nx, const std::int32_t* yi,
                             const double* yv, std::size_t ny) {
    DistanceMerge m{yi, yv, ny, 0, 0, 0.0};
    return m.Finish(xi, xv, nx);
}

void SparseSquaredDistances(const std::int32_t* xi, const double* xv, std::size_t nx, const SparseRowView* rows,
                            std::size_t count, double* out) {
    MergeRows<DistanceMerge>(xi, xv, nx, rows, count, out);
}

void SparseDots(const std::int32_t* xi, const double* xv, std::size_t nx, const SparseRowView* rows, std::size_t count,
                double* out) {
    MergeRows<DotMerge>(xi, xv, nx, rows, count, out);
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
