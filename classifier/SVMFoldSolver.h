#ifndef ZANSVM_CLASSIFIER_SVMFOLDSOLVER_H
#define ZANSVM_CLASSIFIER_SVMFOLDSOLVER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interface/ZanStatus.h"

class SVMCClassifier;
class SVMKernelMatrix;
class SVMQPProblem;

// A decision function over training rows solved on a subset of them:
// f(r) = sum_t coef[t] K(r, rows[t]) + bias, read from the training kernel
// matrix; rows ascend. The terms are added in the order a model store's
// scoring adds them, so f equals a separate build's value up to the kernel.
struct SVMFoldFunction {
    std::vector<std::uint32_t> rows;
    std::vector<double> coef;
    double bias = 0.0;

    double At(const SVMKernelMatrix& matrix, std::size_t r) const;
    // Work units of one At, for the cancel poller.
    std::uint64_t Cost() const { return rows.size() + 1; }
};

// The classifier's K(K-1)/2 pairs (K = numOfClasses) solved without the rows of fold heldOut
// (nor those of fold -1), through the problem view's index map on the
// training kernel matrix: each pair's problem is the one a build on the
// remaining rows alone solves, with the classifier's own set-up, bounds
// (ClassC) and SolvePair. pairs receives the functions by pair position: y
// alpha of the positive multipliers, bias -rho (0 without one). Returns the
// first failed solve's status (cancellation: code 1).
ZanSvm::ZanStatus SolveClassifierFold(SVMCClassifier& classifier, SVMQPProblem& problem, std::uint32_t numOfClasses,
                                      const std::vector<int>& foldOfRow, int heldOut,
                                      std::vector<SVMFoldFunction>& pairs);

#endif
