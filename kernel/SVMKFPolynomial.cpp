/*
 * Computes the polynomial kernel: the dot product is scaled by gamma, shifted by coef0 and raised
 * to an integer power.
 */
#include "kernel/SVMKFPolynomial.h"

#include "core/ModelArithmetic.h"

SVMKFPolynomial::SVMKFPolynomial(double gamma_, double coef0_, int degree_)
    : gamma(gamma_), coef0(coef0_), degree(degree_) {}

SVMKFPolynomial::~SVMKFPolynomial() = default;

double SVMKFPolynomial::EvaluateDense(const std::vector<double>& x, const std::vector<double>& y) const {
    // With gamma 0.5, coef0 1 and degree 2, a dot product of 4 gives (4 * 0.5 + 1)^2 = 9.
    return IntegerPower(DenseDot(x, y) * gamma + coef0, degree);
}

double SVMKFPolynomial::EvaluateSparse(const std::vector<std::int32_t>& xIndices,
                                       const std::vector<double>& xValues,
                                       const std::vector<std::int32_t>& yIndices,
                                       const std::vector<double>& yValues) const {
    return IntegerPower(SparseDot(xIndices, xValues, yIndices, yValues) * gamma + coef0, degree);
}
