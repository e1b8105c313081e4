#ifndef ZANSVM_KERNEL_SVMKERNELFUNCTION_H
#define ZANSVM_KERNEL_SVMKERNELFUNCTION_H

#include <cstdint>
#include <vector>

// A kernel K(x, y). Evaluation keeps no state and allocates nothing.
class SVMKernelFunction {
public:
    virtual ~SVMKernelFunction() = default;
    virtual double EvaluateDense(const std::vector<double>& x, const std::vector<double>& y) const = 0;
    virtual double EvaluateSparse(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                                  const std::vector<std::int32_t>& yIndices, const std::vector<double>& yValues) const = 0;
};

#endif
