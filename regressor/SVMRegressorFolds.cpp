/*
 * Solves epsilon-SVR with one fold of the training rows left out, then predicts the held-out rows
 * from that solution. SolveRegressorFold refills a problem view, runs the SMO solver on it and
 * condenses the multipliers into a function of rows, coefficients and bias. OutOfFoldPredictions
 * repeats this for each fold, sharing one view, one kernel reader and one function slot, so a
 * fold's predictions must be read before the next solve overwrites the slot.
 */
#include "regressor/SVMRegressorFolds.h"

#include <cstddef>
#include <cstdint>

#include "data/SVMDataRow.h"
#include "data/SVMDataSet.h"
#include "data/SVMFolds.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "interface/WorkPoller.h"
#include "kernel/SVMFoldReader.h"
#include "kernel/SVMKernelMatrix.h"
#include "model/SVMModelInfo.h"
#include "regressor/SVMEpsRegressor.h"
#include "solver/SVMQPProblem.h"
#include "solver/SVMSMOSolver.h"

using ZanSvm::ZanStatus;

ZanStatus SolveRegressorFold(SVMSettings& settings, SVMQPProblem& problem, const std::vector<int>& foldOfRow,
                             int heldOut, SVMFoldFunction& f, std::vector<double>* warm, double scale) {
    const SVMDataSet& data = *problem.GetDataSet();
    std::vector<std::int32_t> rows;
    for (std::size_t r = 0; r < data.GetNumOfRows() && r < foldOfRow.size(); ++r) {
        if (foldOfRow[r] >= 0 && foldOfRow[r] != heldOut) rows.push_back(static_cast<std::int32_t>(r));
    }
    // The regression set-up over the remaining rows: variable k (+1) and
    // k + m (-1) both stand for the k-th of them.
    const std::size_t m = rows.size();
    problem.Clear();
    for (const std::int32_t r : rows) problem.AddVariable(r, 1);
    for (const std::int32_t r : rows) problem.AddVariable(r, -1);
    const double epsilon = settings.GetEpsilon();
    std::vector<double> p(2 * m);
    for (std::size_t k = 0; k < m; ++k) {
        const double t = data.GetRow(static_cast<std::size_t>(rows[k]))->target;
        // With target 3 and epsilon 0.1 the pair gets 3.1 and -2.9.
        p[k] = t + epsilon;
        p[k + m] = epsilon - t;
    }
    const std::vector<std::int16_t>& labels = problem.GetLabels();
    const std::vector<double> y(labels.begin(), labels.end());
    std::vector<double> alpha(2 * m, 0.0);
    double rho = 0.0;
    SVMSMOSolver solver;
    std::vector<double> start;
    // Multipliers of any other length cannot match these variables, so the solve then starts from
    // zero.
    if (warm != nullptr && warm->size() == 2 * m) {
        start = *warm;
        // A multiplier at the old bound lands on the new one: C going from 1 to 4 gives scale 4
        // and moves 1 to 4.
        for (double& a : start) a *= scale;
        solver.SetStart(&start);
    }
    const ZanStatus solved = solver.Solve(y, p, settings.IsShrinking(), alpha, rho, settings.GetC(), settings.GetC(),
                                          settings.GetTolerance(), settings.GetTau(), static_cast<unsigned>(2 * m),
                                          settings.GetCancelPointer(), &problem);
    // A failed solve leaves both f and warm as they were.
    if (solved.IsError()) return solved;
    if (warm != nullptr) *warm = alpha;
    f.rows.clear();
    f.coef.clear();
    for (std::size_t k = 0; k < m; ++k) {
        // A row with both multipliers at zero adds nothing to the function and is dropped.
        if (!(alpha[k] > 0.0) && !(alpha[k + m] > 0.0)) continue;
        f.rows.push_back(static_cast<std::uint32_t>(rows[k]));
        f.coef.push_back(alpha[k + m] - alpha[k]);
    }
    f.bias = rho;
    return ZanStatus();
}

// The regressor's calibration by cross-validation lives here, beside the
// fold solve it is made of.
ZanStatus SVMEpsRegressor::OutOfFoldPredictions(WorkPoller& poller, std::vector<double>& predictions) {
    const std::size_t n = fTrainingSet->GetNumOfRows();
    // One group: the folds are a seeded shuffle dealt in turn.
    const std::vector<long long> group(n, 0);
    const int folds = fExtras.calibrationFolds;
    const std::vector<int> foldOfRow = AssignFolds(group, folds, fExtras.calibrationSeed);
    predictions.assign(n, 0.0);
    SVMQPProblem problem(fTrainingSet, fSettings, fKernelMatrix);
    // Train comes here only when the kernel matrix exists and has values, which this dereference
    // relies on.
    SVMFoldReader reader(*fKernelMatrix, *fTrainingSet);
    std::vector<SVMFoldFunction> functions(1);
    for (int fold = 0; fold < folds; ++fold) {
        // No warm start is passed: successive folds keep different rows, so their multipliers
        // would not line up.
        const ZanStatus solved = SolveRegressorFold(*fSettings, problem, foldOfRow, fold, functions[0]);
        if (solved.IsError()) return solved;
        reader.Prepare(functions);
        for (std::size_t r = 0; r < n; ++r) {
            if (foldOfRow[r] != fold) continue;
            predictions[r] = reader.At(functions, 0, r);
            // Cancelling leaves predictions partly filled; Train returns the error without using
            // them.
            if (poller.Done(functions[0].Cost())) return ZanStatus(ZanSvm::StatusCode::Cancelled, false);
        }
    }
    return ZanStatus();
}
