/*
 * Sums coefficient times kernel value over the function's rows and adds the bias last. The
 * overloads differ only in where the kernel values come from: the matrix, a ready row of it, or a
 * block evaluated on the spot.
 */
#include "kernel/SVMFoldFunction.h"

#include "kernel/SVMDenseRowBlock.h"
#include "kernel/SVMKernelMatrix.h"

double SVMFoldFunction::At(const SVMKernelMatrix& matrix, std::size_t r) const {
    const double* kernel = matrix.GetValues();
    if (matrix.IsSquare()) return At(kernel + r * matrix.GetNumOfRows());
    const std::uint64_t q = r;
    double value = 0.0;
    for (std::size_t t = 0; t < rows.size(); ++t) {
        const std::uint64_t s = rows[t];
        // Packed storage holds the lower triangle alone, so the larger index goes first: r = 2
        // with s = 5 reads K(5, 2) at 5 * 6 / 2 + 2 = 17.
        const double kv =
            s <= q ? kernel[SVMKernelMatrix::PackedIndex(q, s)] : kernel[SVMKernelMatrix::PackedIndex(s, q)];
        value += coef[t] * kv;
    }
    return value + bias;
}

double SVMFoldFunction::At(const double* kernelRow) const {
    double value = 0.0;
    for (std::size_t t = 0; t < rows.size(); ++t) value += coef[t] * kernelRow[rows[t]];
    return value + bias;
}

double SVMFoldFunction::At(const SVMDenseRowBlock& block, const SVMDataRow& x, double* scratch) const {
    // The block numbers its rows by position in `rows`, so scratch is indexed by t, not by
    // rows[t].
    block.Evaluate(x, 0, rows.size(), scratch);
    double value = 0.0;
    for (std::size_t t = 0; t < rows.size(); ++t) value += coef[t] * scratch[t];
    return value + bias;
}

void SVMFoldFunction::At(const double* const* kernelRows, std::size_t count, double* out) const {
    // Any other count goes row by row, such as the 3 left over when 11 rows are taken in fours;
    // zero writes nothing.
    if (count != kRowsAtOnce) {
        for (std::size_t k = 0; k < count; ++k) out[k] = At(kernelRows[k]);
        return;
    }
    const double* k0 = kernelRows[0];
    const double* k1 = kernelRows[1];
    const double* k2 = kernelRows[2];
    const double* k3 = kernelRows[3];
    double v0 = 0.0;
    double v1 = 0.0;
    double v2 = 0.0;
    double v3 = 0.0;
    for (std::size_t t = 0; t < rows.size(); ++t) {
        const double c = coef[t];
        const std::uint32_t s = rows[t];
        v0 += c * k0[s];
        v1 += c * k1[s];
        v2 += c * k2[s];
        v3 += c * k3[s];
    }
    out[0] = v0 + bias;
    out[1] = v1 + bias;
    out[2] = v2 + bias;
    out[3] = v3 + bias;
}
