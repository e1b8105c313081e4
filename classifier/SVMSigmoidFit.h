#ifndef ZANSVM_CLASSIFIER_SVMSIGMOIDFIT_H
#define ZANSVM_CLASSIFIER_SVMSIGMOIDFIT_H

#include <cstdint>

#include "interface/ZanStatus.h"

class ZanQueryCancel;

// Fits P(class i | f) = 1 / (1 + exp(A f + B)) to the decision values of one
// class pair by regularised maximum likelihood (Newton with backtracking).
class SVMSigmoidFit {
public:
    explicit SVMSigmoidFit(ZanQueryCancel* cancelQuery);

    // labels: +1.0 for class i, -1.0 for class j. A and B are written only on success.
    ZanSvm::ZanStatus Fit(const double* decisionValues, const double* labels, unsigned n, double& aOut, double& bOut);

    // Iterations the last Fit ran, for tests.
    unsigned GetIterations() const { return iterationsRun; }

private:
    double Objective(double a, double b) const;

    std::uint32_t count;
    const double* decisionValues;
    const double* labels;
    double A;
    double B;
    double gradient[2];
    double hessian[3];
    std::uint32_t maxIterations;
    std::uint32_t maxTrialSteps;
    double sigma;
    double eps;
    ZanQueryCancel* cancelQuery;
    double hiTarget;
    double loTarget;
    unsigned iterationsRun;
};

#endif
