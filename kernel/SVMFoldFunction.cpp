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
    block.Evaluate(x, 0, rows.size(), scratch);
    double value = 0.0;
    for (std::size_t t = 0; t < rows.size(); ++t) value += coef[t] * scratch[t];
    return value + bias;
}
