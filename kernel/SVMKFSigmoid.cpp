/*
 * Computes the sigmoid kernel as tanh of the scaled and shifted dot product, so results lie within
 * -1 to 1.
 */
#include "kernel/SVMKFSigmoid.h"

#include <cmath>


SVMKFSigmoid::SVMKFSigmoid(double gamma_, double coef0_) : gamma(gamma_), coef0(coef0_) {}

SVMKFSigmoid::~SVMKFSigmoid() = default;

double SVMKFSigmoid::EvaluateDense(const std::vector<double>& x, const std::vector<double>& y) const {
    // With gamma 0.5 and coef0 -1, a dot product of 2 gives tanh(0) = 0.
    return std::tanh(DenseDot(x, y) * gamma + coef0);
}

double SVMKFSigmoid::EvaluateSparse(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                                    const std::vector<std::int32_t>& yIndices,
                                    const std::vector<double>& yValues) const {
    return std::tanh(SparseDot(xIndices, xValues, yIndices, yValues) * gamma + coef0);
}
