#include "kernel/SVMKFPolynomial.h"

#include "kernel/VectorPrimitives.h"

namespace {

// b^degree by repeated squaring, exactly as many products as the bits of |degree| need.
double IntegerPower(double b, std::int32_t degree) {
    // |degree| in unsigned arithmetic, so the most negative degree does not overflow.
    std::uint32_t e = degree < 0 ? 0u - static_cast<std::uint32_t>(degree) : static_cast<std::uint32_t>(degree);
    double r = 1.0;
    while (true) {
        if ((e & 1u) != 0u) r *= b;
        e >>= 1u;
        if (e == 0u) break;
        b *= b;
    }
    return degree < 0 ? 1.0 / r : r;
}

}  // namespace

SVMKFPolynomial::SVMKFPolynomial(double gamma_, double coef0_, int degree_)
    : gamma(gamma_), coef0(coef0_), degree(degree_) {}

SVMKFPolynomial::~SVMKFPolynomial() = default;

double SVMKFPolynomial::EvaluateDense(const std::vector<double>& x, const std::vector<double>& y) const {
    return IntegerPower(DenseDot(x, y) * gamma + coef0, degree);
}

double SVMKFPolynomial::EvaluateSparse(const std::vector<std::int32_t>& xIndices,
                                       const std::vector<double>& xValues,
                                       const std::vector<std::int32_t>& yIndices,
                                       const std::vector<double>& yValues) const {
    return IntegerPower(SparseDot(xIndices, xValues, yIndices, yValues) * gamma + coef0, degree);
}
