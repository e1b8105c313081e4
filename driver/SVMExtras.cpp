#include "driver/SVMExtras.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "classifier/SVMCClassifier.h"
#include "classifier/SVMFoldSolver.h"
#include "classifier/SVMVoting.h"
#include "data/SVMDataRow.h"
#include "data/SVMDataSet.h"
#include "data/SVMFolds.h"
#include "driver/SVMAlgorithm.h"
#include "driver/SVMReporter.h"
#include "interface/StatusCodes.h"
#include "interface/WorkPoller.h"
#include "interface/ZanQueryCancel.h"
#include "kernel/SVMKernelMatrix.h"
#include "model/SVMModelInfo.h"
#include "regressor/SVMEpsRegressor.h"
#include "regressor/SVMRegressorFolds.h"
#include "solver/SVMQPProblem.h"

using ZanSvm::ZanStatus;
namespace Code = ZanSvm::StatusCode;

namespace {

ZanStatus Error(long code) { return ZanStatus(code, false); }

}  // namespace

ZanStatus SetBuildExtras(ISVMAlgorithm& algorithm, const SVMBuildExtras& extras) {
    auto* concrete = dynamic_cast<SVMAlgorithm*>(&algorithm);
    if (concrete == nullptr) return Error(Code::UnusableSettings);
    return concrete->SetBuildExtras(extras);
}

std::vector<double> BalancedClassWeights(const std::vector<std::size_t>& recordsPerClass) {
    double n = 0.0;
    for (const std::size_t c : recordsPerClass) n += static_cast<double>(c);
    const double K = static_cast<double>(recordsPerClass.size());
    std::vector<double> weights;
    weights.reserve(recordsPerClass.size());
    for (const std::size_t c : recordsPerClass) weights.push_back(c == 0 ? 1.0 : n / (K * static_cast<double>(c)));
    return weights;
}

struct SVMDecisionScorer::State {
    SVMAlgorithm* algorithm = nullptr;
    SVMCClassifier* classifier = nullptr;
    SVMEpsRegressor* regressor = nullptr;
    int numClasses = 0;
    int numPairs = 0;
    // Kept between records: after the first, preparing and scoring reuse
    // their storage.
    SVMDataRow row;
    std::vector<double> values;
    std::vector<int> votes;  // when the caller wants the winner only
};

SVMDecisionScorer::SVMDecisionScorer(ISVMAlgorithm& built) : state(std::make_unique<State>()) {
    state->algorithm = dynamic_cast<SVMAlgorithm*>(&built);
    if (state->algorithm == nullptr || state->algorithm->GetScoringStatus().IsError()) return;
    SVMBasicModeler* modeler = state->algorithm->GetModeler();
    state->classifier = dynamic_cast<SVMCClassifier*>(modeler);
    state->regressor = dynamic_cast<SVMEpsRegressor*>(modeler);
    if (state->classifier != nullptr) {
        const unsigned K = state->classifier->GetModelInfo()->GetNumOfClass();
        state->numClasses = static_cast<int>(K);
        state->numPairs = static_cast<int>(SVMModelInfo::NumOfPairs(K));
        state->values.reserve(static_cast<std::size_t>(state->numPairs));
        state->votes.resize(K);
    }
    const int columns = state->algorithm->GetTrainingSet().GetNumOfColumns();
    if (columns > 0) {
        state->row.indices.reserve(static_cast<std::size_t>(columns));
        state->row.values.reserve(static_cast<std::size_t>(columns));
    }
}

SVMDecisionScorer::~SVMDecisionScorer() = default;

ZanStatus SVMDecisionScorer::GetStatus() const {
    if (state->classifier == nullptr && state->regressor == nullptr) return Error(Code::NoModel);
    if (state->classifier != nullptr && state->numClasses < 2) return Error(Code::NoModel);
    return ZanStatus();
}

bool SVMDecisionScorer::IsClassifier() const { return state->classifier != nullptr; }

int SVMDecisionScorer::GetNumClasses() const { return state->numClasses; }

int SVMDecisionScorer::GetNumPairs() const { return state->numPairs; }

ZanStatus SVMDecisionScorer::Decide(const ZanCommon::Record& record, double* pairValues, int* votes,
                                    int* winner) const {
    const ZanStatus usable = GetStatus();
    if (usable.IsError()) return usable;
    // The algorithm object may have failed or been cancelled since.
    const ZanStatus scorable = state->algorithm->GetScoringStatus();
    if (scorable.IsError()) return scorable;
    if (state->classifier == nullptr) return Error(Code::UnusableRecord);
    if (!state->algorithm->PrepareRecord(record, state->row)) return Error(Code::UnusableRecord);

    // The decision values Score couples, from the same support rows and kernels.
    std::vector<double>& values = state->values;
    state->classifier->DecisionValues(state->row, values);
    const std::uint32_t K = static_cast<std::uint32_t>(state->numClasses);
    const std::uint32_t P = static_cast<std::uint32_t>(state->numPairs);
    if (values.size() != P) return Error(Code::NoModel);
    // As in Score: a value the kernel overflowed to is no result.
    for (std::uint32_t p = 0; p < P; ++p) {
        if (!std::isfinite(values[p])) return Error(Code::UnusableRecord);
    }
    if (pairValues != nullptr) {
        for (std::uint32_t p = 0; p < P; ++p) pairValues[p] = values[p];
    }
    if (votes == nullptr && winner == nullptr) return ZanStatus();
    int* count = votes != nullptr ? votes : state->votes.data();
    const std::uint32_t best = VoteWinner(values.data(), K, count);
    if (winner != nullptr) *winner = static_cast<int>(best);
    return ZanStatus();
}

ZanStatus SVMDecisionScorer::Predict(const ZanCommon::Record& record, double* value) const {
    const ZanStatus usable = GetStatus();
    if (usable.IsError()) return usable;
    const ZanStatus scorable = state->algorithm->GetScoringStatus();
    if (scorable.IsError()) return scorable;
    if (state->regressor == nullptr || value == nullptr) return Error(Code::UnusableRecord);
    if (!state->algorithm->PrepareRecord(record, state->row)) return Error(Code::UnusableRecord);
    const double mean = state->regressor->Predict(state->row);
    if (!std::isfinite(mean)) return Error(Code::UnusableRecord);
    *value = mean;
    return ZanStatus();
}

namespace {

// Passes a host's records through to the data set and notes which of them
// became rows: a record became one when the row count grew before the next
// record was fetched.
class RecordTracker : public RecordSource {
public:
    RecordTracker(RecordSource* source_, const SVMDataSet& data_) : source(source_), data(data_) {}
    bool HasNextRecord() override { return source->HasNextRecord(); }
    const ZanCommon::Record* GetNextRecord() override {
        Settle();
        ++fetched;
        return source->GetNextRecord();
    }
    // After the read: settles the last record.
    void Settle() {
        if (fetched > 0 && data.GetNumOfRows() > recordOfRow.size()) recordOfRow.push_back(fetched - 1);
    }
    std::size_t GetNumOfRecords() const { return fetched; }
    const std::vector<std::size_t>& GetRecordOfRow() const { return recordOfRow; }

private:
    RecordSource* source;
    const SVMDataSet& data;
    std::size_t fetched = 0;
    std::vector<std::size_t> recordOfRow;
};

bool Polled(ZanQueryCancel* cancel) { return cancel != nullptr && cancel->IsCancelled(); }

ZanStatus RunCrossValidation(const SVMSettings& given, const ZanVarList& variables, RecordSource* source, int folds,
                             std::uint64_t seed, const std::vector<double>& cValues,
                             const std::vector<double>& epsilonValues, const SVMBuildExtras& extras,
                             SVMCrossValidationResult& result) {
    SVMSettings settings(given);
    ZanVarList list(variables);
    const IZanVariable* target = list.GetTargetRespVariable();
    if (target == nullptr) return Error(Code::NoTarget);
    const int categories = target->GetNumOfCategories();
    settings.SetNumOfTargetCategories(categories > 0 ? static_cast<unsigned>(categories) : 0u);
    const SVMConst::ModelType modelType = settings.GetModelType();
    if (modelType != SVMConst::CSVC && modelType != SVMConst::EpsilonSVR) return Error(Code::NoTrainerForModelType);
    const bool classifier = modelType == SVMConst::CSVC;
    const std::uint32_t K = settings.GetNumOfTargetCategories();

    std::vector<double> epsilons = epsilonValues;
    if (classifier || epsilons.empty()) epsilons = {settings.GetEpsilon()};
    bool usable = folds >= 2 && !cValues.empty() && SVMAlgorithm::IsUsableForTraining(settings) &&
                  AreUsableExtras(extras, classifier, K);
    for (const double c : cValues) usable = usable && std::isfinite(c) && c > 0.0;
    for (const double e : epsilons) usable = usable && std::isfinite(e) && e >= 0.0;
    if (!usable) return Error(Code::UnusableSettings);

    ZanQueryCancel* cancel = settings.GetCancelPointer();
    SVMReporter reporter;
    SVMDataSet data(&settings, &list);
    RecordTracker tracker(source, data);
    ZanStatus status = data.ReadData(source != nullptr ? &tracker : nullptr);
    tracker.Settle();
    if (status.IsError()) return status;
    if (Polled(cancel)) return Error(Code::Cancelled);
    reporter.ReportStage(settings, 0);

    const std::size_t n = data.GetNumOfRows();
    std::vector<long long> group(n, 0);
    if (classifier) {
        for (std::size_t r = 0; r < n; ++r) {
            const double t = data.GetRow(r)->target;
            const bool inRange = t > -2147483649.0 && t < 2147483648.0;
            const long long c = inRange ? static_cast<long long>(t) : -1;
            group[r] = c >= 0 && c < static_cast<long long>(K) ? c : -1;
        }
    }
    const std::vector<int> foldOfRow = AssignFolds(group, folds, seed);
    std::vector<std::size_t> rowsOfFold(static_cast<std::size_t>(folds), 0);
    for (const int f : foldOfRow) {
        if (f >= 0) ++rowsOfFold[static_cast<std::size_t>(f)];
    }
    for (const std::size_t count : rowsOfFold) {
        if (count == 0) return Error(Code::UnusableSettings);
    }

    SVMKernelMatrix matrix(&settings, &data);
    status = matrix.Compute();
    if (status.IsError()) return status;
    if (Polled(cancel)) return Error(Code::Cancelled);
    reporter.ReportStage(settings, 2);

    const std::size_t records = tracker.GetNumOfRecords();
    const std::vector<std::size_t>& recordOfRow = tracker.GetRecordOfRow();
    const std::size_t points = cValues.size() * epsilons.size();
    SVMCrossValidationResult out;
    out.cValues = cValues;
    out.epsilonValues = epsilons;
    out.foldScores.assign(points, std::vector<double>(static_cast<std::size_t>(folds), 0.0));
    out.outOfFold.assign(points, std::vector<double>(records, std::numeric_limits<double>::quiet_NaN()));
    out.foldOfRecord.assign(records, -1);
    for (std::size_t r = 0; r < n && r < recordOfRow.size(); ++r) out.foldOfRecord[recordOfRow[r]] = foldOfRow[r];

    WorkPoller poller(cancel);
    SVMQPProblem problem(&data, &settings, &matrix);
    if (classifier) {
        SVMCClassifier solver(&settings, &matrix, &data, &data);
        SVMBuildExtras weights;
        weights.classWeights = extras.classWeights;
        solver.SetBuildExtras(weights);
        std::vector<SVMFoldFunction> pairs;
        std::vector<double> values(SVMModelInfo::NumOfPairs(K));
        std::vector<int> votes(K);
        for (std::size_t ci = 0; ci < cValues.size(); ++ci) {
            settings.SetC(cValues[ci]);
            for (int f = 0; f < folds; ++f) {
                status = SolveClassifierFold(solver, problem, K, foldOfRow, f, pairs);
                if (status.IsError()) return status;
                std::size_t hits = 0;
                for (std::size_t r = 0; r < n; ++r) {
                    if (foldOfRow[r] != f) continue;
                    std::uint64_t work = 0;
                    for (std::size_t p = 0; p < pairs.size(); ++p) {
                        values[p] = pairs[p].At(matrix, r);
                        work += pairs[p].Cost();
                    }
                    const std::uint32_t winner = VoteWinner(values.data(), K, votes.data());
                    if (static_cast<long long>(winner) == group[r]) ++hits;
                    out.outOfFold[ci][recordOfRow[r]] = static_cast<double>(winner);
                    if (poller.Done(work)) return Error(Code::Cancelled);
                }
                out.foldScores[ci][static_cast<std::size_t>(f)] =
                    static_cast<double>(hits) / static_cast<double>(rowsOfFold[static_cast<std::size_t>(f)]);
                if (Polled(cancel)) return Error(Code::Cancelled);
                reporter.ReportStage(settings, 4);
            }
        }
    } else {
        SVMFoldFunction f;
        for (std::size_t ci = 0; ci < cValues.size(); ++ci) {
            for (std::size_t ei = 0; ei < epsilons.size(); ++ei) {
                const std::size_t g = ci * epsilons.size() + ei;
                settings.SetC(cValues[ci]);
                settings.SetEpsilon(epsilons[ei]);
                for (int fold = 0; fold < folds; ++fold) {
                    status = SolveRegressorFold(settings, problem, foldOfRow, fold, f);
                    if (status.IsError()) return status;
                    double squares = 0.0;
                    for (std::size_t r = 0; r < n; ++r) {
                        if (foldOfRow[r] != fold) continue;
                        const double value = f.At(matrix, r);
                        const double e = value - data.GetRow(r)->target;
                        squares += e * e;
                        out.outOfFold[g][recordOfRow[r]] = value;
                        if (poller.Done(f.Cost())) return Error(Code::Cancelled);
                    }
                    out.foldScores[g][static_cast<std::size_t>(fold)] =
                        squares / static_cast<double>(rowsOfFold[static_cast<std::size_t>(fold)]);
                    if (Polled(cancel)) return Error(Code::Cancelled);
                    reporter.ReportStage(settings, 5);
                }
            }
        }
    }
    result = std::move(out);
    return ZanStatus();
}

}  // namespace

ZanStatus CrossValidate(const SVMSettings& settings, const ZanVarList& variables, RecordSource* source, int folds,
                        std::uint64_t seed, const std::vector<double>& cValues,
                        const std::vector<double>& epsilonValues, const SVMBuildExtras& extras,
                        SVMCrossValidationResult* result) {
    if (result == nullptr) return Error(Code::UnusableSettings);
    *result = SVMCrossValidationResult();
    try {
        return RunCrossValidation(settings, variables, source, folds, seed, cValues, epsilonValues, extras, *result);
    } catch (...) {
        *result = SVMCrossValidationResult();
        return Error(Code::Exception);
    }
}
