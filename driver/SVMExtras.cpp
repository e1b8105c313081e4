#include "driver/SVMExtras.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "classifier/SVMCClassifier.h"
#include "classifier/SVMVoting.h"
#include "data/SVMDataRow.h"
#include "data/SVMDataSet.h"
#include "driver/SVMAlgorithm.h"
#include "interface/StatusCodes.h"
#include "model/SVMModelInfo.h"
#include "regressor/SVMEpsRegressor.h"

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
