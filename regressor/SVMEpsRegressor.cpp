#include "regressor/SVMEpsRegressor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/ModelArithmetic.h"
#include "data/SVMDataRow.h"
#include "data/SVMDataSet.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "interface/WorkPoller.h"
#include "kernel/SVMKernelMatrix.h"
#include "model/SVMModelInfo.h"
#include "model/SVMOutput.h"
#include "solver/SVMQPProblem.h"
#include "solver/SVMSMOSolver.h"

using ZanSvm::ZanStatus;
namespace Code = ZanSvm::StatusCode;

SVMEpsRegressor::SVMEpsRegressor(SVMSettings* settings, SVMKernelMatrix* kernelMatrix, SVMDataSet* trainingSet,
                                 SVMDataSet* probabilitySet)
    : SVMBasicModeler(settings, kernelMatrix, trainingSet, probabilitySet),
      fErrorScale(0.0),
      fStatus(),
      fModelInfo(nullptr),
      fWarnings(),
      fExpansion(),
      fExtras() {}

SVMEpsRegressor::~SVMEpsRegressor() { delete fModelInfo; }

ZanStatus SVMEpsRegressor::Train() {
    // A repeated Train replaces the previous model rather than leaking it.
    delete fModelInfo;
    fModelInfo = nullptr;
    fExpansion.Clear();
    fStatus = ZanStatus();

    SVMQPProblem problem(fTrainingSet, fSettings, fKernelMatrix);
    problem.SetUpRegression();

    const std::size_t n = fTrainingSet->GetNumOfRows();
    const double epsilon = fSettings->GetEpsilon();
    // Variable k (label +1) and k + n (label -1) both stand for row k.
    std::vector<double> p(2 * n);
    for (std::size_t k = 0; k < n; ++k) {
        const double t = fTrainingSet->GetRow(k)->target;
        p[k] = t + epsilon;
        p[k + n] = epsilon - t;
    }
    const std::vector<std::int16_t>& labels = problem.GetLabels();
    std::vector<double> y(labels.begin(), labels.end());
    std::vector<double> alpha(2 * n, 0.0);
    double rho = 0.0;

    {
        SVMSMOSolver solver;
        const ZanStatus solved =
            solver.Solve(y, p, fSettings->IsShrinking(), alpha, rho, fSettings->GetC(), fSettings->GetC(),
                         fSettings->GetTolerance(), fSettings->GetTau(), static_cast<unsigned>(2 * n),
                         fSettings->GetCancelPointer(), &problem);
        if (solved.IsError()) {
            fStatus = solved;
            return fStatus;
        }
    }

    std::vector<supportVector> vectors;
    for (std::size_t k = 0; k < n; ++k) {
        if (!(alpha[k] > 0.0) && !(alpha[k + n] > 0.0)) continue;
        const double c = alpha[k + n] - alpha[k];
        supportVector sv;
        sv.target = c > 0.0 ? 0u : 1u;
        sv.record = static_cast<std::uint32_t>(k);
        sv.coefficients.emplace_back(0u, c);
        vectors.push_back(std::move(sv));
    }
    if (vectors.size() < 2) {
        fStatus = ZanStatus(Code::TooFewSupportVectors, false);
        return fStatus;
    }

    fModelInfo = new SVMModelInfo(static_cast<unsigned>(vectors.size()));
    fModelInfo->SetAllSupportVectors(std::move(vectors));
    // The doubled problem's solution adds rho; the classifier's subtracts it.
    fModelInfo->SetBias(std::vector<double>{rho});
    fExpansion.Begin(*fSettings, *fTrainingSet, 1u);
    for (unsigned k = 0; k < fModelInfo->GetNumOfSupportVectors(); ++k) {
        const supportVector* sv = fModelInfo->GetSupportVector(k);
        fExpansion.AddRow(sv->record);
        fExpansion.AddTerm(0u, sv->coefficients[0].second);
    }
    fExpansion.SetBias(0u, fModelInfo->GetBias(0u));
    fExpansion.Finish(*fSettings);

    if (!fSettings->IsAppendProbability()) return ZanStatus();

    const SVMDataSet* probabilitySet = fProbabilitySet != nullptr ? fProbabilitySet : fTrainingSet;
    const std::size_t m = probabilitySet->GetNumOfRows();
    std::vector<double> predictions(m);
    std::vector<double> targets(m);
    WorkPoller poller(fSettings->GetCancelPointer());
    bool cancelled = false;
    const bool fromMatrix = probabilitySet == fTrainingSet && fKernelMatrix != nullptr &&
                            fKernelMatrix->GetValues() != nullptr && m <= fKernelMatrix->GetNumOfRows();
    if (fromMatrix && fExtras.calibrationFolds >= 2) {
        const ZanStatus solved = OutOfFoldPredictions(poller, predictions);
        if (solved.IsError()) {
            fStatus = solved;
            return fStatus;
        }
    } else if (fromMatrix) {
        // Every row's prediction from the matrix: all of its rows.
        fKernelMatrix->EnsureAll();
        cancelled = !MatrixPredictions(poller, predictions);
    } else {
        for (std::size_t j = 0; j < m && !cancelled; ++j) {
            predictions[j] = Predict(*probabilitySet->GetRow(j));
            cancelled = poller.Done(fModelInfo->GetNumOfSupportVectors());
        }
    }
    if (cancelled) {
        fStatus = ZanStatus(Code::Cancelled, false);
        return fStatus;
    }
    for (std::size_t j = 0; j < m; ++j) targets[j] = probabilitySet->GetRow(j)->target;
    double sigma = 0.0;
    const ZanStatus estimated = EstimateErrorScale(std::move(predictions), std::move(targets), sigma);
    if (estimated.IsError()) {
        // The model store stays, but the build failed: scoring reports it.
        fModelInfo->SetStdDev(0.0);
        fStatus = estimated;
    } else {
        fModelInfo->SetStdDev(sigma);
    }
    return estimated;
}

void SVMEpsRegressor::Display(std::ostream& out) {
    out << "Start of SVMEpsRegressor display" << std::endl;
    if (fModelInfo != nullptr) fModelInfo->Display(out);
    out << "End of SVMEpsRegressor display" << std::endl;
}

SVMModelInfo* SVMEpsRegressor::GetModelInfo() { return fModelInfo; }

ZanStatus SVMEpsRegressor::Score(const SVMDataRow& row, SVMOutput* output) {
    if (fStatus.IsError()) return fStatus;
    if (fModelInfo == nullptr) return ZanStatus(Code::NoModel, false);
    // As the classifier: nowhere to write the result, or a classification
    // record that would not show it, is an unusable request.
    if (output == nullptr || !output->IsRegression()) return ZanStatus(Code::UnusableRecord, false);

    const double mean = Predict(row);
    const double sigma = fModelInfo->GetStdDev();
    const double halfWidth = IntervalHalfWidth(sigma);
    // Values far outside the training data can overflow the kernel; an
    // infinite or NaN prediction is no result.
    if (!std::isfinite(mean - halfWidth) || !std::isfinite(mean + halfWidth)) {
        return ZanStatus(Code::UnusableRecord, false);
    }
    output->SetPredMean(mean);
    output->SetStdDev(sigma);
    output->SetCI(mean - halfWidth, mean + halfWidth);
    return ZanStatus();
}

const std::vector<ZanStatus>& SVMEpsRegressor::GetWarnings() { return fWarnings; }

ZanStatus SVMEpsRegressor::EstimateErrorScale(std::vector<double> predictions, std::vector<double> targets,
                                              double& scaleOut) {
    ZanStatus result;
    // Only the pairs that exist on both sides can be compared.
    const std::size_t m = predictions.size() < targets.size() ? predictions.size() : targets.size();

    double sum = 0.0;
    for (std::size_t j = 0; j < m; ++j) sum += std::fabs(predictions[j] - targets[j]);
    // No rows give no error, rather than 0/0.
    const double mae = m > 0 ? sum / static_cast<double>(m) : 0.0;
    fErrorScale = mae;

    // sqrt(2) * mae is the standard deviation of a Laplace law with scale mae.
    const double threshold = std::sqrt(mae * (mae + mae)) * 5.0;
    std::size_t outliers = 0;
    for (std::size_t j = 0; j < m; ++j) {
        const double e = std::fabs(predictions[j] - targets[j]);
        if (e > threshold) {
            sum -= e;
            ++outliers;
        }
    }

    // Taking the outliers back out of the rounded total can leave a remainder
    // just below 0 when they dwarf the other errors; no scale is negative.
    double sigma = outliers == m ? 0.0 : sum / static_cast<double>(m - outliers);
    if (sigma < 0.0) sigma = 0.0;
    // Errors near the largest double overflow the sum (an infinite scale
    // would make every interval infinite): there is no scale to give.
    if (outliers == m || !std::isfinite(sigma)) {
        result = ZanStatus(Code::AllOutliers, false);
    } else {
        fErrorScale = sigma;
        scaleOut = sigma;
    }
    return result;
}

double SVMEpsRegressor::GetErrorScale() { return fErrorScale; }

double SVMEpsRegressor::GetReservedValue() { return 0.0; }

double SVMEpsRegressor::Predict(const SVMDataRow& row) {
    if (fModelInfo == nullptr) return 0.0;
    double value = 0.0;
    fExpansion.DecisionValues(row, &value);
    return value;
}

bool SVMEpsRegressor::MatrixPredictions(WorkPoller& poller, std::vector<double>& predictions) const {
    const unsigned count = fModelInfo->GetNumOfSupportVectors();
    const std::size_t m = predictions.size();
    constexpr std::size_t kBlock = 8;
    for (std::size_t r0 = 0; r0 < m; r0 += kBlock) {
        const std::size_t r1 = std::min(m, r0 + kBlock);
        fExpansion.MatrixDecisionValues(fKernelMatrix->GetValues(), r0, r1, predictions.data() + r0);
        if (poller.Done(std::uint64_t{count} * (r1 - r0))) return false;
    }
    return true;
}
