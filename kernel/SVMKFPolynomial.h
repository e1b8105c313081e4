/*
 * Declares the polynomial kernel, whose parameters are copied in at construction, so changed
 * settings need a new object.
 */
#ifndef ZANSVM_KERNEL_SVMKFPOLYNOMIAL_H
#define ZANSVM_KERNEL_SVMKFPOLYNOMIAL_H

#include "kernel/SVMKernelFunction.h"

// K(x, y) = (gamma ⟨x, y⟩ + coef0)^degree
class SVMKFPolynomial : public SVMKernelFunction {
public:
    SVMKFPolynomial(double gamma, double coef0, int degree);
    ~SVMKFPolynomial() override;
    double EvaluateDense(const std::vector<double>& x, const std::vector<double>& y) const override;
    double EvaluateSparse(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                          const std::vector<std::int32_t>& yIndices, const std::vector<double>& yValues) const override;
private:
    double gamma;
    double coef0;
    // An integer exponent keeps the power real even where gamma ⟨x, y⟩ + coef0 is negative.
    std::int32_t degree;
};

#endif
