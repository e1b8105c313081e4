#include "classifier/SVMCClassifier.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "classifier/SVMPairwiseCoupling.h"
#include "classifier/SVMSigmoidFit.h"
#include "core/ModelArithmetic.h"
#include "data/SVMDataRow.h"
#include "data/SVMDataSet.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "interface/WorkMeter.h"
#include "interface/WorkPoller.h"
#include "kernel/SVMKernelMatrix.h"
#include "model/SVMModelInfo.h"
#include "model/SVMOutput.h"
#include "solver/SVMQPProblem.h"
#include "solver/SVMSMOSolver.h"

using ZanSvm::ZanStatus;
namespace Code = ZanSvm::StatusCode;

namespace {

using SupportList = std::vector<std::pair<std::uint32_t, double>>;

// The class index of a target value: truncated toward zero. False for a
// value no int can hold (NaN, infinities, huge values), which belongs to no class.
bool ClassOf(double target, long long& cls) {
    if (!(target > -2147483649.0 && target < 2147483648.0)) return false;
    cls = static_cast<long long>(target);
    return true;
}

template <class Append>
bool TrainingDecisionValues(const SVMModelInfo& model, const SVMSupportExpansion& expansion, const SVMDataSet& rows,
                            const SVMKernelMatrix& matrix, WorkPoller& poller, Append& append);

}  // namespace

SVMCClassifier::SVMCClassifier(SVMSettings* settings, SVMKernelMatrix* kernelMatrix, SVMDataSet* trainingSet,
                               SVMDataSet* probabilitySet)
    : SVMBasicModeler(settings, kernelMatrix, trainingSet, probabilitySet),
      fStatus(),
      fModelInfo(nullptr),
      fWarnings(),
      fHasProbabilities(false),
      fExpansion(),
      fExtras() {}

SVMCClassifier::~SVMCClassifier() { ReleaseModel(); }

void SVMCClassifier::ReleaseModel() {
    delete fModelInfo;
    fModelInfo = nullptr;
    fExpansion.Clear();
    fHasProbabilities = false;
}

void SVMCClassifier::BuildExpansion() {
    const std::size_t numOfRows = fTrainingSet->GetNumOfRows();
    const std::uint32_t K = fModelInfo->GetNumOfClass();
    const std::uint32_t P = SVMModelInfo::NumOfPairs(K);
    fExpansion.Begin(*fSettings, *fTrainingSet, P);
    const unsigned N = fModelInfo->GetNumOfSupportVectors();
    for (unsigned s = 0; s < N; ++s) {
        const supportVector* sv = fModelInfo->GetSupportVector(s);
        if (sv->coefficients.empty() || sv->record >= numOfRows) continue;
        fExpansion.AddRow(sv->record);
        const std::uint32_t t = sv->target;
        for (const auto& entry : sv->coefficients) {
            const std::uint32_t h = entry.first;
            if (h == t || h >= K || t >= K) continue;  // names no pair
            const double sigma = t < h ? 1.0 : -1.0;
            // sigma * coefficient is exact: the term rounds as sigma * coefficient * K does.
            fExpansion.AddTerm(SVMModelInfo::PairPosition(std::min(t, h), std::max(t, h), K), sigma * entry.second);
        }
    }
    for (std::uint32_t p = 0; p < P; ++p) fExpansion.SetBias(p, fModelInfo->GetBias(p));
    fExpansion.Finish(*fSettings);
}

double SVMCClassifier::ClassC(std::uint32_t k) const {
    const double C = fSettings->GetC();
    return k < fExtras.classWeights.size() ? C * fExtras.classWeights[k] : C;
}

ZanStatus SVMCClassifier::SetUpClassPair(SVMQPProblem& problem, int i, int j) {
    problem.Clear();
    // A variable may only name a row the kernel matrix holds.
    std::size_t n = fTrainingSet->GetNumOfRows();
    n = std::min(n, fKernelMatrix != nullptr ? fKernelMatrix->GetNumOfRows() : std::size_t{0});
    for (std::size_t r = 0; r < n; ++r) {
        long long cls = 0;
        if (!ClassOf(fTrainingSet->GetRow(r)->target, cls)) continue;
        if (cls == i) {
            problem.AddVariable(static_cast<int>(r), 1);
        } else if (cls == j) {
            problem.AddVariable(static_cast<int>(r), -1);
        }
    }
    return ZanStatus();
}

ZanStatus SVMCClassifier::SolvePair(SVMQPProblem& problem, unsigned l, double Cp, double Cn,
                                    std::vector<double>& alpha, double& rho) {
    // The solver reads l labels and l kernel rows; never more than the view has.
    l = std::min(l, problem.GetNumOfVariables());
    fLinear.assign(l, -1.0);
    const std::vector<std::int16_t>& labels = problem.GetLabels();
    fLabels.assign(labels.begin(), labels.begin() + l);
    std::vector<double> start;
    if (l > 0 && alpha.size() == l) start.swap(alpha);
    alpha.assign(l, 0.0);

    // Solve sets every part of the solver's state anew.
    SVMSMOSolver& solver = fSolver;
    if (!start.empty()) solver.SetStart(&start);
    const ZanStatus solved = solver.Solve(fLabels, fLinear, fSettings->IsShrinking(), alpha, rho, Cp, Cn,
                                          fSettings->GetTolerance(), fSettings->GetTau(), l,
                                          fSettings->GetCancelPointer(), &problem);
    if (solved.IsError()) {
        fStatus = solved;
        return solved;
    }
    return fStatus;
}

ZanStatus SVMCClassifier::Train() {
    // A repeated Train replaces the previous model rather than leaking it.
    ReleaseModel();
    fStatus = ZanStatus();
    ZanStatus status;

    SVMQPProblem problem(fTrainingSet, fSettings, fKernelMatrix);
    const std::uint32_t K = fSettings->GetNumOfTargetCategories();
    const std::uint32_t P = SVMModelInfo::NumOfPairs(K);
    std::vector<SupportList> support(P);
    std::vector<double> bias(P, 0.0);
    std::vector<double> alpha;
    // The pairs solved, and the probability fit as one step more.
    const std::uint64_t steps = std::uint64_t{P} + (fSettings->IsAppendProbability() ? 1u : 0u);
    WorkMeter meter(WorkListenerOf(*fSettings), ZanSvm::BuildStage::ClassifierTrained, steps);

    std::uint32_t pos = 0;
    for (std::uint32_t i = 0; i + 1u < K; ++i) {
        for (std::uint32_t j = i + 1u; j < K; ++j, ++pos) {
            SetUpClassPair(problem, static_cast<int>(i), static_cast<int>(j));
            const unsigned l = static_cast<unsigned>(problem.GetPositiveCount() + problem.GetNegativeCount());
            alpha.clear();
            double rho = 0.0;
            status = SolvePair(problem, l, ClassC(i), ClassC(j), alpha, rho);
            if (status.IsError()) {
                fStatus = status;
                return status;
            }
            const std::vector<std::int32_t>& indexMap = problem.GetIndexMap();
            const std::size_t n = std::min<std::size_t>({l, alpha.size(), indexMap.size()});
            for (std::size_t t = 0; t < n; ++t) {
                if (alpha[t] > 0.0) support[pos].emplace_back(static_cast<std::uint32_t>(indexMap[t]), alpha[t]);
            }
            bias[pos] = support[pos].empty() ? 0.0 : -rho;
            meter.Done(pos + 1u);
        }
    }

    // One flag per training row finds the union of the pairs' support rows.
    const std::size_t numOfRows = fTrainingSet->GetNumOfRows();
    std::vector<char> isSupport(numOfRows, 0);
    for (const SupportList& list : support) {
        for (const auto& entry : list) isSupport[entry.first] = 1;
    }
    std::vector<supportVector> vectors;
    for (std::size_t r = 0; r < numOfRows; ++r) {
        if (!isSupport[r]) continue;
        long long cls = 0;
        ClassOf(fTrainingSet->GetRow(r)->target, cls);  // support rows always have a class
        supportVector sv;
        sv.target = static_cast<std::uint32_t>(cls);
        sv.record = static_cast<std::uint32_t>(r);
        vectors.push_back(std::move(sv));
    }
    if (vectors.size() < 2) {
        fStatus = ZanStatus(Code::TooFewSupportVectors, false);
        return fStatus;
    }

    // Both sequences ascend by row position, so one merge walk per pair
    // attaches (other class, alpha) in pair order. With many classes the
    // walks add up to seconds: they poll.
    WorkPoller poller(fSettings->GetCancelPointer());
    pos = 0;
    for (std::uint32_t i = 0; i + 1u < K; ++i) {
        for (std::uint32_t j = i + 1u; j < K; ++j, ++pos) {
            SupportList& list = support[pos];
            if (poller.Done(list.size() + vectors.size())) {
                fStatus = ZanStatus(Code::Cancelled, false);
                return fStatus;
            }
            std::stable_sort(list.begin(), list.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            std::size_t a = 0;
            std::size_t s = 0;
            while (a < list.size() && s < vectors.size()) {
                if (list[a].first == vectors[s].record) {
                    if (vectors[s].target == i) {
                        vectors[s].coefficients.emplace_back(j, list[a].second);
                    } else if (vectors[s].target == j) {
                        vectors[s].coefficients.emplace_back(i, list[a].second);
                    }
                    ++a;
                    ++s;
                } else if (list[a].first < vectors[s].record) {
                    ++a;
                } else {
                    ++s;
                }
            }
        }
    }

    const unsigned N = static_cast<unsigned>(vectors.size());
    fModelInfo = new SVMModelInfo(K, N);
    fModelInfo->SetAllSupportVectors(std::move(vectors));
    fModelInfo->SetBias(std::move(bias));
    BuildExpansion();

    if (!fSettings->IsAppendProbability()) return status;
    const ZanStatus fitted = FitProbabilities();
    if (!fitted.IsError()) meter.Done(steps);
    return fitted;
}

ZanStatus SVMCClassifier::FitProbabilities() {
    const std::uint32_t K = fModelInfo->GetNumOfClass();
    const std::uint32_t P = SVMModelInfo::NumOfPairs(K);
    const SVMDataSet* probabilitySet = fProbabilitySet != nullptr ? fProbabilitySet : fTrainingSet;
    WorkPoller poller(fSettings->GetCancelPointer());

    // Each row's decision values are spread to the pairs of its class. They
    // equal DecisionValue of the row for each pair, and every pair still
    // sees its rows in order.
    std::vector<std::vector<double>> values(P);
    std::vector<std::vector<double>> labels(P);
    std::vector<unsigned> positives(P, 0);
    std::vector<unsigned> negatives(P, 0);
    const auto append = [&](std::uint32_t c, std::uint32_t other, double value) {
        const unsigned p = SVMModelInfo::PairPosition(c, other, K);
        values[p].push_back(value);
        if (c < other) {
            labels[p].push_back(1.0);
            ++positives[p];
        } else {
            labels[p].push_back(-1.0);
            ++negatives[p];
        }
    };
    const std::size_t m = probabilitySet->GetNumOfRows();
    // The kernel matrix holds the kernel values of the training rows.
    const bool fromMatrix = probabilitySet == fTrainingSet && fKernelMatrix != nullptr &&
                            fKernelMatrix->GetValues() != nullptr && m <= fKernelMatrix->GetNumOfRows();
    if (fromMatrix && fExtras.calibrationFolds >= 2) {
        std::vector<double> outOfFold;
        const ZanStatus solved = OutOfFoldDecisionValues(poller, outOfFold);
        if (solved.IsError()) {
            fStatus = solved;
            return solved;
        }
        for (std::size_t r = 0; r < m; ++r) {
            long long cls = 0;
            if (!ClassOf(fTrainingSet->GetRow(r)->target, cls) || cls < 0 || cls >= static_cast<long long>(K)) continue;
            const std::uint32_t c = static_cast<std::uint32_t>(cls);
            for (std::uint32_t other = 0; other < K; ++other) {
                if (other != c) append(c, other, outOfFold[r * (K - 1) + (other < c ? other : other - 1)]);
            }
        }
    } else if (fromMatrix) {
        // Every row's values from the matrix: all of its rows.
        fKernelMatrix->EnsureAll();
        if (!TrainingDecisionValues(*fModelInfo, fExpansion, *fTrainingSet, *fKernelMatrix, poller, append)) {
            fStatus = ZanStatus(Code::Cancelled, false);
            return fStatus;
        }
    } else {
        std::vector<double> rowValues;
        const std::uint64_t work = fModelInfo->GetNumOfSupportVectors() + std::uint64_t{P};
        for (std::size_t r = 0; r < m; ++r) {
            const SVMDataRow* row = probabilitySet->GetRow(r);
            long long cls = 0;
            if (!ClassOf(row->target, cls) || cls < 0 || cls >= static_cast<long long>(K)) continue;
            if (poller.Done(work)) {
                fStatus = ZanStatus(Code::Cancelled, false);
                return fStatus;
            }
            const std::uint32_t c = static_cast<std::uint32_t>(cls);
            DecisionValues(*row, rowValues);
            for (std::uint32_t other = 0; other < K; ++other) {
                if (other != c) append(c, other, rowValues[SVMModelInfo::PairPosition(c, other, K)]);
            }
        }
    }

    // The phase fails with the first failed fit of any pair; the other pairs
    // are still fitted, so the warnings are those of every pair.
    ZanStatus pairStatus;
    ZanStatus firstError;
    std::uint32_t p = 0;
    for (std::uint32_t i = 0; i + 1u < K; ++i) {
        for (std::uint32_t j = i + 1u; j < K; ++j, ++p) {
            if (poller.Done(1u + values[p].size())) {
                fStatus = ZanStatus(Code::Cancelled, false);
                return fStatus;
            }
            double a = 0.0;
            double b = 0.0;
            if (positives[p] == 0 || negatives[p] == 0) {
                pairStatus = ZanStatus(Code::ClassMissingInProbabilityData, true);
                fWarnings.push_back(pairStatus);
            } else {
                SVMSigmoidFit fit(fSettings->GetCancelPointer());
                pairStatus = fit.Fit(values[p].data(), labels[p].data(), positives[p] + negatives[p], a, b);
                if (pairStatus.IsError()) {
                    a = 0.0;
                    b = 0.0;
                    if (!firstError.IsError()) firstError = pairStatus;
                }
            }
            fModelInfo->SetParamA(i, j, a);
            fModelInfo->SetParamB(i, j, b);
        }
    }
    fHasProbabilities = true;
    if (firstError.IsError()) {
        fStatus = firstError;
        return firstError;
    }
    return pairStatus;
}

namespace {

// The decision values of the training rows, with the kernel values read from
// the kernel matrix, which holds the rows; append(class, other class, value)
// receives those of the pairs of the row's class, row by row. False when cancelled.
template <class Append>
bool TrainingDecisionValues(const SVMModelInfo& model, const SVMSupportExpansion& expansion, const SVMDataSet& rows,
                            const SVMKernelMatrix& matrix, WorkPoller& poller, Append& append) {
    const std::uint32_t K = model.GetNumOfClass();
    const std::uint32_t P = SVMModelInfo::NumOfPairs(K);
    const std::size_t m = rows.GetNumOfRows();
    // The work of a row of class c: one kernel value per support vector and
    // the coefficients of the support vectors of class c.
    std::vector<std::uint64_t> work(K, expansion.GetNumOfRows());
    const unsigned N = model.GetNumOfSupportVectors();
    for (unsigned s = 0; s < N; ++s) {
        const supportVector* sv = model.GetSupportVector(s);
        if (sv->coefficients.empty() || sv->record >= m || sv->target >= K) continue;
        work[sv->target] += sv->coefficients.size();
    }
    constexpr std::size_t kBlock = 8;
    std::vector<double> values(kBlock * P);
    for (std::size_t r0 = 0; r0 < m; r0 += kBlock) {
        const std::size_t r1 = std::min(m, r0 + kBlock);
        expansion.MatrixDecisionValues(matrix.GetValues(), r0, r1, values.data());
        for (std::size_t r = r0; r < r1; ++r) {
            long long cls = 0;
            if (!ClassOf(rows.GetRow(r)->target, cls) || cls < 0 || cls >= static_cast<long long>(K)) continue;
            const std::uint32_t c = static_cast<std::uint32_t>(cls);
            const double* rowValues = values.data() + (r - r0) * P;
            for (std::uint32_t other = 0; other < K; ++other) {
                if (other != c) append(c, other, rowValues[SVMModelInfo::PairPosition(c, other, K)]);
            }
            if (poller.Done(work[c] + K)) return false;
        }
    }
    return true;
}

}  // namespace

double SVMCClassifier::DecisionValue(const SVMDataRow& row, unsigned i, unsigned j) const {
    if (fModelInfo == nullptr) return 0.0;
    // GetBias refuses (throws for) a pair that is none, before anything is summed.
    fModelInfo->GetBias(i, j);
    return fExpansion.DecisionValue(row, SVMModelInfo::PairPosition(i, j, fModelInfo->GetNumOfClass()));
}

void SVMCClassifier::DecisionValues(const SVMDataRow& row, std::vector<double>& values) const {
    if (fModelInfo == nullptr) {
        values.clear();
        return;
    }
    values.resize(SVMModelInfo::NumOfPairs(fModelInfo->GetNumOfClass()));
    fExpansion.DecisionValues(row, values.data());
}

ZanStatus SVMCClassifier::Score(const SVMDataRow& row, SVMOutput* output) {
    if (fModelInfo == nullptr) return fStatus.IsError() ? fStatus : ZanStatus(Code::NoModel, false);
    // The settings may change after the build; probabilities need the fitted parameters too.
    if (!fSettings->IsAppendProbability() || !fHasProbabilities) {
        return ZanStatus(Code::NoProbabilityModel, false);
    }
    if (output == nullptr) return ZanStatus(Code::UnusableRecord, false);

    const std::uint32_t K = fModelInfo->GetNumOfClass();
    if (K < 2) return ZanStatus(Code::NoModel, false);
    // K probabilities in a record made for a regression or for another
    // number of classes would leave it contradicting its own kind and size.
    if (output->IsRegression() || output->GetNumOfUnits() != static_cast<int>(K)) {
        return ZanStatus(Code::UnusableRecord, false);
    }
    // Up to kSmall classes nothing is allocated per record: the values and
    // the probabilities live on the stack (the coupling of K > 2 allocates).
    constexpr std::uint32_t kSmall = 16;
    const std::uint32_t P = SVMModelInfo::NumOfPairs(K);
    double smallValues[kSmall * (kSmall - 1) / 2];
    double smallProb[kSmall];
    std::vector<double> largeValues;
    std::vector<double> largeProb;
    double* values = smallValues;
    double* prob = smallProb;
    if (K > kSmall) {
        largeValues.resize(P);
        largeProb.resize(K);
        values = largeValues.data();
        prob = largeProb.data();
    }
    fExpansion.DecisionValues(row, values);
    // Values far outside the training data can overflow the kernel; a NaN
    // probability is no result.
    for (std::uint32_t q = 0; q < P; ++q) {
        if (!std::isfinite(values[q])) return ZanStatus(Code::UnusableRecord, false);
    }

    if (K == 2) {
        prob[0] = PairProbability(values[0] * fModelInfo->GetParamA(0u) + fModelInfo->GetParamB(0u));
        prob[1] = 1.0 - prob[0];
    } else {
        // r[i][j], row-major: the probability of class i in the pair (i, j).
        std::vector<double> r(static_cast<std::size_t>(K) * K, 0.0);
        std::uint32_t p = 0;
        for (std::uint32_t i = 0; i < K; ++i) {
            for (std::uint32_t j = i + 1u; j < K; ++j, ++p) {
                const double z = values[p] * fModelInfo->GetParamA(p) + fModelInfo->GetParamB(p);
                const double rij = PairProbability(z);
                r[static_cast<std::size_t>(i) * K + j] = rij;
                r[static_cast<std::size_t>(j) * K + i] = 1.0 - rij;
            }
        }
        std::vector<double> q(static_cast<std::size_t>(K) * K);
        CouplingMatrix(r.data(), K, q.data());
        SVMPairwiseCoupling coupling(fSettings->GetCancelPointer(), static_cast<int>(K), q);
        const ZanStatus coupled = coupling.Couple();
        if (coupled.IsError()) return coupled;
        const std::vector<double>& coupledProb = coupling.GetProbabilities();
        for (std::uint32_t k = 0; k < K; ++k) prob[k] = k < coupledProb.size() ? coupledProb[k] : 0.0;
    }

    // Ties go to the lowest class index.
    std::uint32_t winner = 0;
    double best = prob[0];
    for (std::uint32_t k = 0; k < K; ++k) {
        if (prob[k] > best) {
            best = prob[k];
            winner = k;
        }
    }
    output->SetOutProbabilities(prob, K);
    output->SetWinningIndex(winner);
    return ZanStatus();
}

void SVMCClassifier::Display(std::ostream& out) {
    out << std::endl;
    out << "Start of SVMCClassifier display" << std::endl;
    if (fModelInfo != nullptr) fModelInfo->Display(out);
    out << "End of SVMClassifier display" << std::endl;
}

SVMModelInfo* SVMCClassifier::GetModelInfo() { return fModelInfo; }

const std::vector<ZanStatus>& SVMCClassifier::GetWarnings() { return fWarnings; }
