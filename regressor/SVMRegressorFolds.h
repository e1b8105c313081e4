#ifndef ZANSVM_REGRESSOR_SVMREGRESSORFOLDS_H
#define ZANSVM_REGRESSOR_SVMREGRESSORFOLDS_H

#include <vector>

#include "interface/ZanStatus.h"
#include "kernel/SVMFoldFunction.h"

class SVMQPProblem;
class SVMSettings;

// Epsilon-SVR solved without the rows of fold heldOut (nor those of fold
// -1), through the problem view's index map on the training kernel matrix:
// the doubled problem a build on the remaining rows alone solves, with the
// settings' C, epsilon, tolerance, tau and shrinking. f receives coefficient
// alpha*_k - alpha_k of each row with a positive multiplier and bias rho.
// Returns the solver's status when it failed (cancellation: code 1).
// warm, when given, holds the 2m multipliers of the fold's last solve
// (empty for none): the solve starts from them times `scale` (new C over
// old) and they are replaced by the new solution.
ZanSvm::ZanStatus SolveRegressorFold(SVMSettings& settings, SVMQPProblem& problem, const std::vector<int>& foldOfRow,
                                     int heldOut, SVMFoldFunction& f, std::vector<double>* warm = nullptr,
                                     double scale = 1.0);

#endif
