/*
 * Declares the RBF kernel, which carries gamma alone and takes dense or sparse vectors through the
 * SVMKernelFunction interface.
 */
#ifndef ZANSVM_KERNEL_SVMKFRBF_H
#define ZANSVM_KERNEL_SVMKFRBF_H

#include "kernel/SVMKernelFunction.h"

// K(x, y) = exp(-gamma ‖x - y‖²)
class SVMKFRBF : public SVMKernelFunction {
public:
    explicit SVMKFRBF(double gamma);
    ~SVMKFRBF() override;
    double EvaluateDense(const std::vector<double>& x, const std::vector<double>& y) const override;
    double EvaluateSparse(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                          const std::vector<std::int32_t>& yIndices, const std::vector<double>& yValues) const override;
private:
    // A positive value makes the kernel fall from 1 towards 0 as the distance grows.
    double gamma;
};

#endif
