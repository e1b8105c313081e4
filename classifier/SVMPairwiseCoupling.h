#ifndef ZANSVM_CLASSIFIER_SVMPAIRWISECOUPLING_H
#define ZANSVM_CLASSIFIER_SVMPAIRWISECOUPLING_H

#include <cstdint>
#include <vector>

#include "interface/ZanStatus.h"
#include "kernel/ZanSymMatrixData.h"

class ZanQueryCancel;

// Couples the pairwise probabilities of K classes into one probability per
// class by iterating on the symmetric coupling matrix Q.
class SVMPairwiseCoupling {
public:
    SVMPairwiseCoupling(ZanQueryCancel* cancelQuery, int numOfClasses, const ZANSVMMATH::ZanSymMatrixData* q);
    // The coupling matrix as a full K x K row-major array (CouplingMatrix),
    // borrowed; one of another size leaves the estimate uniform.
    SVMPairwiseCoupling(ZanQueryCancel* cancelQuery, int numOfClasses, const std::vector<double>& q);

    ZanSvm::ZanStatus Couple();
    const std::vector<double>& GetProbabilities() const { return p; }
    int GetIterations() const { return iterationsRun; }

    // The coupling matrix of a K x K matrix r of pairwise probabilities,
    // r[i][j] the probability of class i in the pair (i, j), stored row-major.
    static ZANSVMMATH::ZanSymMatrixData FormMatrix(const std::vector<double>& r, int numOfClasses);

private:
    ZanQueryCancel* cancelQuery;
    std::int32_t K;
    const ZANSVMMATH::ZanSymMatrixData* Q;
    const double* denseQ;
    std::vector<double> p;
    int iterationsRun;
};

#endif
