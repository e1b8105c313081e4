#ifndef ZANSVM_TOOLS_PROBABILITYFITPAIRS_H
#define ZANSVM_TOOLS_PROBABILITYFITPAIRS_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "driver/SVMExtras.h"

#include "tools/columns/ColumnTypes.h"

class BuildRecords;
class ISVMAlgorithm;
class SVMSettings;

// Which pairs of target categories a failed probability fit came from. The
// library's status names no pair, so each pair is built again alone: a
// classifier of the two categories on their records, with the same
// predictors and scaling, solves the same two-class problem and fits the
// same sigmoid as that pair of the full model.
class ProbabilityFitPairs {
public:
    // Category indices (i < j) of the pairs whose fit fails.
    // extras: the full model's class weights and calibration folds.
    static std::vector<std::pair<std::size_t, std::size_t>> Find(const SVMSettings& settings, const ColumnTypes& types,
                                                                 BuildRecords& training, BuildRecords* probability,
                                                                 const SVMBuildExtras& extras = SVMBuildExtras());

    // The failed pairs in a message: at most ListText::kLimit of them, and
    // how many more there are.
    static std::string Describe(const std::vector<std::pair<std::size_t, std::size_t>>& pairs,
                                const ModelColumn& target);

    // Pairs (i < j) of a built classifier whose fitted sigmoid falls as the
    // decision value rises (its slope parameter A > 0): their probability of
    // i contradicts their votes, which go to i as the value rises.
    static std::vector<std::pair<std::size_t, std::size_t>> Inverted(ISVMAlgorithm& built);
    // The warning about them, empty for none; `outOfFold`: the sigmoids were
    // fitted to the calibration folds' values.
    static std::string InvertedWarning(const std::vector<std::pair<std::size_t, std::size_t>>& pairs,
                                       const ModelColumn& target, bool outOfFold);

    // What to tell the user after a build failed with 150003 or 150004:
    // the failed pairs and what to try.
    static std::string Advice(const SVMSettings& settings, const ColumnTypes& types, BuildRecords& training,
                              BuildRecords* probability, const SVMBuildExtras& extras = SVMBuildExtras());
};

#endif
