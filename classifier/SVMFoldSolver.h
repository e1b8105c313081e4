#ifndef ZANSVM_CLASSIFIER_SVMFOLDSOLVER_H
#define ZANSVM_CLASSIFIER_SVMFOLDSOLVER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interface/ZanStatus.h"
#include "kernel/SVMFoldFunction.h"

class SVMCClassifier;
class SVMQPProblem;
class SVMVariableMatrix;

// The classifier's K(K-1)/2 pairs (K = numOfClasses) solved without the rows of fold heldOut
// (nor those of fold -1), through the problem view's index map on the
// training kernel matrix: each pair's problem is the one a build on the
// remaining rows alone solves, with the classifier's own set-up, bounds
// (ClassC) and SolvePair. pairs receives the functions by pair position: y
// alpha of the positive multipliers, bias -rho (0 without one). Returns the
// first failed solve's status (cancellation: code 1).
// warm, when given, holds per pair position the multipliers of the fold's
// last solve (empty for none): each pair starts from them times `scale`
// (the ratio of the new C to the old, which keeps them feasible) instead of
// from zero, and they are replaced by the new solution. copy, when given,
// holds each pair's kernel values in variable order where it can: at once
// when it holds the pair's rows already or copyDelay is 0, otherwise only
// once the solve has read copyDelay x l columns (SVMQPProblem::SetPendingCopy).
ZanSvm::ZanStatus SolveClassifierFold(SVMCClassifier& classifier, SVMQPProblem& problem, std::uint32_t numOfClasses,
                                      const std::vector<int>& foldOfRow, int heldOut,
                                      std::vector<SVMFoldFunction>& pairs,
                                      std::vector<std::vector<double>>* warm = nullptr, double scale = 1.0,
                                      SVMVariableMatrix* copy = nullptr, double copyDelay = 0.0);

#endif
