/*
 * Turns the kernel type in the settings into one heap-allocated kernel object and evaluates pairs
 * of rows through it. CreateKernelHolder fills the pointer that matches the type,
 * GetKernelFunction selects the same pointer again, and ReleaseKernelHolder deletes it.
 * SVMKernelGuard ties creation and release to a scope.
 */
#include "kernel/SVMKernelHolder.h"

#include "data/SVMDataRow.h"

SVMKernelHolder CreateKernelHolder(const SVMSettings& settings) {
    SVMKernelHolder holder;
    holder.type = settings.GetKernelType();
    switch (holder.type) {
        case SVMConst::Linear:
            holder.linear = new SVMKFLinear();
            break;
        case SVMConst::Polynomial:
            // The settings' bias serves as the kernel's coef0 here, not as the offset of a
            // decision function.
            holder.polynomial = new SVMKFPolynomial(settings.GetGamma(), settings.GetBias(), settings.GetDegree());
            break;
        case SVMConst::RBF:
            holder.rbf = new SVMKFRBF(settings.GetGamma());
            break;
        case SVMConst::Sigmoid:
            holder.sigmoid = new SVMKFSigmoid(settings.GetGamma(), settings.GetBias());
            break;
        default:
            break;  // an unknown type has no kernel; its values are 0.0
    }
    return holder;
}

void ReleaseKernelHolder(SVMKernelHolder& holder) {
    // Deleting a null pointer does nothing, so the type need not be consulted.
    delete holder.linear;
    delete holder.polynomial;
    delete holder.rbf;
    delete holder.sigmoid;
    // With the pointers null, a second release of this holder does nothing and EvaluateKernel
    // gives 0.0. A copy of the holder would still point to the deleted object.
    holder.linear = nullptr;
    holder.polynomial = nullptr;
    holder.rbf = nullptr;
    holder.sigmoid = nullptr;
}

const SVMKernelFunction* GetKernelFunction(const SVMKernelHolder& holder) {
    switch (holder.type) {
        case SVMConst::Linear:
            return holder.linear;
        case SVMConst::Polynomial:
            return holder.polynomial;
        case SVMConst::RBF:
            return holder.rbf;
        case SVMConst::Sigmoid:
            return holder.sigmoid;
        default:
            return nullptr;
    }
}

double EvaluateKernel(const SVMKernelHolder& holder, const SVMDataRow& x, const SVMDataRow& y) {
    const SVMKernelFunction* kernel = GetKernelFunction(holder);
    if (kernel == nullptr) return 0.0;
    return kernel->EvaluateSparse(x.indices, x.values, y.indices, y.values);
}

SVMKernelGuard::SVMKernelGuard(const SVMSettings& settings) : holder(CreateKernelHolder(settings)) {}

SVMKernelGuard::~SVMKernelGuard() { ReleaseKernelHolder(holder); }
