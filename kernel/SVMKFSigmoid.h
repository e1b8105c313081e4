/*
 * Declares the sigmoid kernel, which keeps its two parameters from construction on and is
 * evaluated through the SVMKernelFunction interface.
 */
#ifndef ZANSVM_KERNEL_SVMKFSIGMOID_H
#define ZANSVM_KERNEL_SVMKFSIGMOID_H

#include "kernel/SVMKernelFunction.h"

// K(x, y) = tanh(gamma ⟨x, y⟩ + coef0)
class SVMKFSigmoid : public SVMKernelFunction {
public:
    SVMKFSigmoid(double gamma, double coef0);
    ~SVMKFSigmoid() override;
    double EvaluateDense(const std::vector<double>& x, const std::vector<double>& y) const override;
    double EvaluateSparse(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                          const std::vector<std::int32_t>& yIndices, const std::vector<double>& yValues) const override;
private:
    double gamma;
    // Added after the scaling, so gamma does not multiply it; CreateKernelHolder takes it from
    // GetBias.
    double coef0;
};

#endif
