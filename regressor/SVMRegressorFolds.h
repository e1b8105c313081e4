#ifndef ZANSVM_REGRESSOR_SVMREGRESSORFOLDS_H
#define ZANSVM_REGRESSOR_SVMREGRESSORFOLDS_H

#include <vector>

#include "classifier/SVMFoldSolver.h"
#include "interface/ZanStatus.h"

class SVMQPProblem;
class SVMSettings;

// Epsilon-SVR solved without the rows of fold heldOut (nor those of fold
// -1), through the problem view's index map on the training kernel matrix:
// the doubled problem a build on the remaining rows alone solves, with the
// settings' C, epsilon, tolerance, tau and shrinking. f receives coefficient
// alpha*_k - alpha_k of each row with a positive multiplier and bias rho.
// Returns the solver's status when it failed (cancellation: code 1).
ZanSvm::ZanStatus SolveRegressorFold(SVMSettings& settings, SVMQPProblem& problem, const std::vector<int>& foldOfRow,
                                     int heldOut, SVMFoldFunction& f);

#endif
