#ifndef ZANSVM_MODEL_SUPPORTVECTOR_H
#define ZANSVM_MODEL_SUPPORTVECTOR_H

#include <cstdint>
#include <utility>
#include <vector>

#include "interface/ZanSvmExport.h"

// One support vector of a trained model.
class ZANSVM_EXPORT supportVector {
public:
    supportVector();
    supportVector(const supportVector& other);
    supportVector& operator=(const supportVector& other);
    ~supportVector();

    // Classification: the class index; regression: 0 for a positive coefficient, 1 otherwise.
    std::uint32_t target;
    // Position of the training row.
    std::uint32_t record;
    // (other class, coefficient) per pair the row supports; regression: one pair (0, coefficient).
    std::vector<std::pair<std::uint32_t, double>> coefficients;
};

#endif
