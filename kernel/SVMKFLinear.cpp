/*
 * Computes the linear kernel as a plain dot product, through the vector overloads of DenseDot and
 * SparseDot, which hand the lengths on with the raw pointers.
 */
#include "kernel/SVMKFLinear.h"


SVMKFLinear::SVMKFLinear() = default;
SVMKFLinear::~SVMKFLinear() = default;

double SVMKFLinear::EvaluateDense(const std::vector<double>& x, const std::vector<double>& y) const {
    return DenseDot(x, y);
}

double SVMKFLinear::EvaluateSparse(const std::vector<std::int32_t>& xIndices, const std::vector<double>& xValues,
                                   const std::vector<std::int32_t>& yIndices,
                                   const std::vector<double>& yValues) const {
    return SparseDot(xIndices, xValues, yIndices, yValues);
}
