/*
 * Finds which pairs of target categories cause trouble in the probability fit, and words the
 * result for the user. After a failed fit, Advice has Find build a small two-category model for
 * each pair and passes the failing pairs to Describe. For a finished model, Inverted reads the
 * fitted sigmoids instead, without training, and InvertedWarning words its result. Pairs are
 * indices (i, j) with i < j into the target's categories, so they must be described with the same
 * target column they were found with.
 */
#include "tools/commands/ProbabilityFitPairs.h"

#include <memory>

#include "driver/ISVMAlgorithm.h"
#include "driver/SVMFactory.h"
#include "interface/MemoryRecordSource.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "tools/columns/BuildRecords.h"
#include "tools/runtime/ListText.h"

namespace {

// The records of categories i and j, with the target recoded to 0 and 1.
MemoryRecordSource PairRecords(BuildRecords& records, std::size_t target, std::size_t i, std::size_t j) {
    MemoryRecordSource pair;
    MemoryRecordSource* all = records.GetSource();
    // The source is shared between all pairs and keeps a read position, so it is rewound before
    // the scan and again after it; otherwise the next reader would start at the end.
    all->Rewind();
    const int position = static_cast<int>(target);
    while (const ZanCommon::Record* record = all->GetNextRecord()) {
        const double cls = (*record)[position];
        // The target value is the category's index stored as a double, which is exact for such
        // whole numbers. With i = 1 and j = 3, records of 1 become 0, those of 3 become 1, and
        // others are skipped, a NaN target included.
        if (cls != static_cast<double>(i) && cls != static_cast<double>(j)) continue;
        ZanCommon::Record copy = *record;
        copy.Set(position, cls == static_cast<double>(i) ? 0.0 : 1.0);
        pair.Add(std::move(copy));
    }
    all->Rewind();
    return pair;
}

// Only these two codes mean that the probability fit itself failed; Find does not list a pair
// whose build stops with another error.
bool IsFitFailure(long code) {
    return code == ZanSvm::StatusCode::LineSearchFailed || code == ZanSvm::StatusCode::FitNotConverged;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> ProbabilityFitPairs::Find(const SVMSettings& settings,
                                                                           const ColumnTypes& types,
                                                                           BuildRecords& training,
                                                                           BuildRecords* probability,
                                                                           const SVMBuildExtras& extras) {
    std::vector<std::pair<std::size_t, std::size_t>> failed;
    const std::size_t target = types.GetTargetPosition();
    const ModelColumn& column = types.GetTarget();
    SVMSettings pairSettings(settings);
    // Changed on a copy, so the caller's settings keep their listener and the many small builds do
    // not report to it.
    pairSettings.SetProgressListener(nullptr);
    // Writing i + 1 < size avoids the wrap-around of size - 1 when there are no categories. K
    // categories give K(K-1)/2 builds: 6 for 4 categories, 4950 for 100.
    for (std::size_t i = 0; i + 1 < column.categories.size(); ++i) {
        for (std::size_t j = i + 1; j < column.categories.size(); ++j) {
            std::vector<ModelColumn> columns = types.GetColumns();
            ModelColumn& pairTarget = columns[target];
            // The order must match PairRecords, which recodes i to 0 and j to 1. The target keeps
            // its position among the columns, so the copied records still fit.
            pairTarget.categories = {column.categories[i], column.categories[j]};
            if (!pairTarget.categoryValues.empty()) {
                pairTarget.categoryValues = {column.categoryValues[i], column.categoryValues[j]};
            }
            ZanVarList vars = ColumnTypes::MakeVarList(columns);
            SVMFactory factory;
            std::unique_ptr<ISVMAlgorithm> algorithm(factory.CreateSVMAlgorithm(pairSettings, vars));
            if (!algorithm) continue;
            SVMBuildExtras pairExtras = extras;
            // Weights are indexed by category, so the two that belong to this pair are picked in
            // the same order; an empty list stays empty.
            if (!extras.classWeights.empty()) pairExtras.classWeights = {extras.classWeights[i], extras.classWeights[j]};
            if (SetBuildExtras(*algorithm, pairExtras).IsError()) continue;
            MemoryRecordSource records = PairRecords(training, target, i, j);
            std::unique_ptr<MemoryRecordSource> fit;
            // Without separate probability data `fit` stays null, and Build receives a null
            // pointer.
            if (probability != nullptr) fit = std::make_unique<MemoryRecordSource>(PairRecords(*probability, target, i, j));
            const ZanSvm::ZanStatus built = algorithm->Build(&records, fit.get());
            // Cancelling ends the search with the pairs found so far, so the list may be
            // incomplete.
            if (built.GetErrorCode() == ZanSvm::StatusCode::Cancelled) return failed;
            if (IsFitFailure(built.GetErrorCode())) failed.emplace_back(i, j);
        }
    }
    return failed;
}

std::string ProbabilityFitPairs::Describe(const std::vector<std::pair<std::size_t, std::size_t>>& pairs,
                                          const ModelColumn& target) {
    // Find can come back empty, for example after a cancelled or skipped build, so this still
    // names the target. Each text starts with "; " because it continues a message.
    if (pairs.empty()) return "; the probability fit of a pair of categories of " + target.name + " failed";
    std::vector<std::string> named;
    for (const auto& [first, second] : pairs) {
        named.push_back("\"" + target.categories[first] + "\" / \"" + target.categories[second] + "\"");
    }
    // Thousands of pairs would make a message no one reads: ListText lists ten.
    if (pairs.size() > ListText::kLimit) {
        return "; the probability fit failed for " + std::to_string(pairs.size()) + " pairs of categories of " +
               target.name + ": " + ListText::Sentence(named);
    }
    return std::string(pairs.size() == 1 ? "; the probability fit failed for the pair "
                                         : "; the probability fit failed for the pairs ") +
           ListText::Sentence(named) + " of " + target.name;
}

// Costly, since Find trains a model for each pair; meant for the error path, once a fit has
// failed.
std::string ProbabilityFitPairs::Advice(const SVMSettings& settings, const ColumnTypes& types, BuildRecords& training,
                                        BuildRecords* probability, const SVMBuildExtras& extras) {
    const std::vector<std::pair<std::size_t, std::size_t>> pairs = Find(settings, types, training, probability, extras);
    return Describe(pairs, types.GetTarget()) +
           ". Try a larger --gamma, another --C, or --no-probability (the model then predicts by the votes of its "
           "pairs), or a target of fewer categories";
}

std::vector<std::pair<std::size_t, std::size_t>> ProbabilityFitPairs::Inverted(ISVMAlgorithm& built) {
    std::vector<std::pair<std::size_t, std::size_t>> inverted;
    const SVMDecisionScorer scorer(built);
    // A regressor or an unusable scorer has no pairs to judge, so the result is empty rather than
    // an error.
    if (scorer.GetStatus().IsError() || !scorer.IsClassifier()) return inverted;
    const auto K = static_cast<std::size_t>(scorer.GetNumClasses());
    int pair = 0;
    for (std::size_t i = 0; i + 1 < K; ++i) {
        // `pair` counts along with the loops and must follow the scorer's numbering: for three
        // classes (0,1) is 0, (0,2) is 1 and (1,2) is 2.
        for (std::size_t j = i + 1; j < K; ++j, ++pair) {
            double A = 0.0;
            // In the usual form 1 / (1 + exp(A f + B)) a positive A makes the probability fall as
            // f rises: with A = 2 and B = 0 it is 0.88 at f = -1 and 0.12 at f = 1. A pair whose
            // sigmoid cannot be read is passed over.
            if (scorer.GetPairSigmoid(pair, &A, nullptr).IsOK() && A > 0.0) inverted.emplace_back(i, j);
        }
    }
    return inverted;
}

std::string ProbabilityFitPairs::InvertedWarning(const std::vector<std::pair<std::size_t, std::size_t>>& pairs,
                                                 const ModelColumn& target, bool outOfFold) {
    // An empty text means there is nothing to warn of. Unlike Describe's, the text below stands as
    // a sentence of its own.
    if (pairs.empty()) return "";
    std::vector<std::string> named;
    for (const auto& [first, second] : pairs) {
        named.push_back("\"" + target.categories[first] + "\" / \"" + target.categories[second] + "\"");
    }
    // Advice to turn off the calibration folds is added only when the sigmoids were fitted to
    // out-of-fold values.
    const bool one = pairs.size() == 1;
    return std::string(one ? "the probability sigmoid of the pair " : "the probability sigmoids of the pairs ") +
           ListText::Sentence(named) + " of " + target.name + (one ? " falls" : " fall") +
           " as the decision value rises: the probabilities contradict the votes" +
           (outOfFold ? " (fitted to the calibration folds' decision values). Try --calibration-folds 0, or another "
                        "--C or --gamma"
                      : ". Try another --C or --gamma");
}
