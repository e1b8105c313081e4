/*
 * Declares the linear kernel, which has no parameters and so no fields; it takes dense or sparse
 * vectors through the SVMKernelFunction interface.
 */
#ifndef ZANSVM_KERNEL_SVMKFLINEAR_H
#define ZANSVM_KERNEL_SVMKFLINEAR_H

#include "kernel/SVMKernelFunction.h"

// K(x, y) = ⟨x, y⟩
class SVMKFLinear : public SVMKernelFunction {
public:
    SVMKFLinear();
    ~SVMKFLinear() override;
    double EvaluateDense(const std::vector<double>& x, const std::vector<double>& y) const override;
    double EvaluateSparse(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                          const std::vector<std::int32_t>& yIndices, const std::vector<double>& yValues) const override;
};

#endif
