#include "classifier/SVMFoldSolver.h"

#include <algorithm>
#include <cmath>

#include "classifier/SVMCClassifier.h"
#include "data/SVMDataRow.h"
#include "data/SVMDataSet.h"
#include "data/SVMFolds.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "interface/WorkPoller.h"
#include "kernel/SVMFoldReader.h"
#include "kernel/SVMKernelMatrix.h"
#include "model/SVMModelInfo.h"
#include "solver/SVMQPProblem.h"
#include "solver/SVMVariableMatrix.h"

using ZanSvm::ZanStatus;

ZanStatus SolveClassifierFold(SVMCClassifier& classifier, SVMQPProblem& problem, std::uint32_t numOfClasses,
                              const std::vector<int>& foldOfRow, int heldOut, std::vector<SVMFoldFunction>& pairs,
                              std::vector<std::vector<double>>* warm, double scale, SVMVariableMatrix* copy,
                              double copyDelay) {
    const std::uint32_t K = numOfClasses;
    pairs.assign(SVMModelInfo::NumOfPairs(K), SVMFoldFunction());
    // Resizing keeps multipliers left by an earlier call; new entries are empty and start their
    // pair from zero.
    if (warm != nullptr) warm->resize(pairs.size());
    std::vector<std::int32_t> rows;
    std::vector<std::int16_t> labels;
    std::vector<double> alpha;
    // Counts pairs in loop order, (0,1), (0,2) and so on, which must agree with PairPosition, by
    // which the functions are looked up later.
    std::uint32_t pos = 0;
    for (std::uint32_t i = 0; i + 1u < K; ++i) {
        for (std::uint32_t j = i + 1u; j < K; ++j, ++pos) {
            // The classifier's own set-up, less the held-out rows, keeps the
            // remaining rows in training order.
            classifier.SetUpClassPair(problem, static_cast<int>(i), static_cast<int>(j));
            // Copied first, because the view is cleared and refilled from these lists.
            rows = problem.GetIndexMap();
            labels = problem.GetLabels();
            problem.Clear();
            for (std::size_t t = 0; t < rows.size(); ++t) {
                const std::size_t r = static_cast<std::size_t>(rows[t]);
                // Rows past the end of foldOfRow count as fold -1 and stay out.
                const int fold = r < foldOfRow.size() ? foldOfRow[r] : -1;
                if (fold >= 0 && fold != heldOut) problem.AddVariable(rows[t], labels[t]);
            }
            const unsigned l = static_cast<unsigned>(problem.GetPositiveCount() + problem.GetNegativeCount());
            if (copy != nullptr) {
                // With copyDelay 0.5 and l = 101 the copy waits for 51 columns. The negated test
                // also attaches at once for NaN, and the cap of 1e18 keeps the cast within 64
                // bits.
                const double delay = std::ceil(copyDelay * static_cast<double>(l));
                if (!(delay >= 1.0) || copy->Holds(problem)) {
                    copy->Attach(problem);
                } else {
                    problem.SetPendingCopy(copy, static_cast<std::uint64_t>(std::min(delay, 1e18)));
                }
            }
            alpha.clear();
            // Only the length is compared, so the fold assignment must stay the same between warm
            // calls.
            if (warm != nullptr && (*warm)[pos].size() == l) {
                alpha = (*warm)[pos];
                for (double& a : alpha) a *= scale;
            }
            double rho = 0.0;
            const ZanStatus status =
                classifier.SolvePair(problem, l, classifier.ClassC(i), classifier.ClassC(j), alpha, rho);
            if (status.IsError()) return status;
            if (warm != nullptr) (*warm)[pos] = alpha;
            SVMFoldFunction& f = pairs[pos];
            const std::vector<std::int32_t>& map = problem.GetIndexMap();
            const std::vector<std::int16_t>& y = problem.GetLabels();
            for (std::size_t t = 0; t < l && t < alpha.size(); ++t) {
                if (!(alpha[t] > 0.0)) continue;
                f.rows.push_back(static_cast<std::uint32_t>(map[t]));
                f.coef.push_back(y[t] > 0 ? alpha[t] : -alpha[t]);
            }
            f.bias = f.rows.empty() ? 0.0 : -rho;
        }
    }
    return ZanStatus();
}

// The classifier's calibration by cross-validation lives here, beside the
// fold solves it is made of.
ZanStatus SVMCClassifier::OutOfFoldDecisionValues(WorkPoller& poller, std::vector<double>& values) {
    const std::uint32_t K = fSettings->GetNumOfTargetCategories();
    const std::size_t n = fTrainingSet->GetNumOfRows();
    std::vector<long long> classOfRow(n, -1);
    for (std::size_t r = 0; r < n; ++r) {
        // The class test of the pair set-up: the target truncated toward zero.
        const double target = fTrainingSet->GetRow(r)->target;
        if (!(target > -2147483649.0 && target < 2147483648.0)) continue;
        const long long c = static_cast<long long>(target);
        if (c >= 0 && c < static_cast<long long>(K)) classOfRow[r] = c;
    }
    const int folds = fExtras.calibrationFolds;
    const std::vector<int> foldOfRow = AssignFolds(classOfRow, folds, fExtras.calibrationSeed);
    values.assign(n * (K > 0 ? K - 1 : 0), 0.0);
    SVMQPProblem problem(fTrainingSet, fSettings, fKernelMatrix);
    SVMFoldReader reader(*fKernelMatrix, *fTrainingSet);
    std::vector<SVMFoldFunction> pairs;
    for (int f = 0; f < folds; ++f) {
        const ZanStatus solved = SolveClassifierFold(*this, problem, K, foldOfRow, f, pairs);
        if (solved.IsError()) return solved;
        reader.Prepare(pairs);
        for (std::size_t r = 0; r < n; ++r) {
            if (foldOfRow[r] != f) continue;
            const std::uint32_t c = static_cast<std::uint32_t>(classOfRow[r]);
            for (std::uint32_t other = 0; other < K; ++other) {
                if (other == c) continue;
                const unsigned pair = SVMModelInfo::PairPosition(std::min(c, other), std::max(c, other), K);
                values[r * (K - 1) + (other < c ? other : other - 1)] = reader.At(pairs, pair, r);
                if (poller.Done(pairs[pair].Cost())) return ZanStatus(ZanSvm::StatusCode::Cancelled, false);
            }
        }
    }
    return ZanStatus();
}
