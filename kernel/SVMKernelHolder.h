#ifndef ZANSVM_KERNEL_SVMKERNELHOLDER_H
#define ZANSVM_KERNEL_SVMKERNELHOLDER_H

#include <cstdint>

#include "interface/SVMSettings.h"
#include "kernel/SVMKFLinear.h"
#include "kernel/SVMKFPolynomial.h"
#include "kernel/SVMKFRBF.h"
#include "kernel/SVMKFSigmoid.h"

class SVMDataRow;

// The kernel object of one kernel type, made from the settings for one
// operation. At most the pointer of its type is non-null; it owns it.
struct SVMKernelHolder {
    SVMKFLinear* linear = nullptr;
    SVMKFPolynomial* polynomial = nullptr;
    SVMKFRBF* rbf = nullptr;
    SVMKFSigmoid* sigmoid = nullptr;
    std::int32_t type = 0;
};

SVMKernelHolder CreateKernelHolder(const SVMSettings& settings);
void ReleaseKernelHolder(SVMKernelHolder& holder);
// The kernel object of the holder's type; null for a type outside 0 to 3.
// Lets a loop over many pairs choose the kernel once.
const SVMKernelFunction* GetKernelFunction(const SVMKernelHolder& holder);
// K(x, y) through the holder; 0.0 for a type without a kernel object.
double EvaluateKernel(const SVMKernelHolder& holder, const SVMDataRow& x, const SVMDataRow& y);

// Creates a holder and releases it on every way out of a scope.
class SVMKernelGuard {
public:
    explicit SVMKernelGuard(const SVMSettings& settings);
    ~SVMKernelGuard();
    SVMKernelGuard(const SVMKernelGuard&) = delete;
    SVMKernelGuard& operator=(const SVMKernelGuard&) = delete;
    const SVMKernelHolder& Get() const { return holder; }
    double operator()(const SVMDataRow& x, const SVMDataRow& y) const { return EvaluateKernel(holder, x, y); }

private:
    SVMKernelHolder holder;
};

#endif
