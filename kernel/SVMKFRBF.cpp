/*
 * Computes the RBF kernel straight from the squared distance, so no square root is taken.
 */
#include "kernel/SVMKFRBF.h"

#include "core/SVMExp.h"

SVMKFRBF::SVMKFRBF(double gamma_) : gamma(gamma_) {}

SVMKFRBF::~SVMKFRBF() = default;

double SVMKFRBF::EvaluateDense(const std::vector<double>& x, const std::vector<double>& y) const {
    return SVMExp(-(DenseSquaredDistance(x, y) * gamma));
}

double SVMKFRBF::EvaluateSparse(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                                const std::vector<std::int32_t>& yIndices, const std::vector<double>& yValues) const {
    // Multiplies by gamma before negating, as SVMKernelMatrix::ComputeMerge does, and uses the
    // same SVMExp arithmetic, so the two agree.
    return SVMExp(-(SparseSquaredDistance(xIndices, xValues, yIndices, yValues) * gamma));
}
