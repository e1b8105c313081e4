#ifndef ZANSVM_DRIVER_SVMEXTRAS_H
#define ZANSVM_DRIVER_SVMEXTRAS_H

// Additions beside the algorithm object's own interface: decision values and
// votes of a built model, class weights and calibration folds for a build.
// Nothing here changes what the algorithm object does when it is not used.

#include <cstddef>
#include <memory>
#include <vector>

#include "classifier/SVMBuildExtras.h"

#include "driver/ISVMAlgorithm.h"
#include "interface/ZanStatus.h"
#include "interface/ZanSvmExport.h"
#include "zancommonr/Record.h"

// Sets the extras of the next Build of an algorithm object made by the
// factory: 150014 once its build has started; 150018 for extras it cannot
// use (folds 1 or negative; weights for a regressor, not one per target
// category, or not finite and positive); nothing changes then.
ZANSVM_EXPORT ZanSvm::ZanStatus SetBuildExtras(ISVMAlgorithm& algorithm, const SVMBuildExtras& extras);
// w_k = n / (K n_k) from the records per class; a class with no record gets 1.
ZANSVM_EXPORT std::vector<double> BalancedClassWeights(const std::vector<std::size_t>& recordsPerClass);

// Decision values, votes and the regression value of a built model, with and
// without probabilities. Records are read and refused exactly as Score reads
// and refuses them. One scorer serves one thread: it keeps the prepared row
// and the values between calls so that scoring allocates nothing per record.
class ZANSVM_EXPORT SVMDecisionScorer {
public:
    // The algorithm object must outlive the scorer; make the scorer after Build.
    explicit SVMDecisionScorer(ISVMAlgorithm& built);
    ~SVMDecisionScorer();
    SVMDecisionScorer(const SVMDecisionScorer&) = delete;
    SVMDecisionScorer& operator=(const SVMDecisionScorer&) = delete;

    // 150011 when there is no model to score with; OK otherwise.
    ZanSvm::ZanStatus GetStatus() const;
    bool IsClassifier() const;
    int GetNumClasses() const;  // K, 0 for a regressor
    int GetNumPairs() const;    // K(K-1)/2, 0 for a regressor
    // pairValues: the K(K-1)/2 decision values by pair position, pair (i, j),
    // i < j, in the order (0,1), (0,2), ..., (K-2,K-1), positive favouring i;
    // votes: K counts, a pair's vote going to i when its value is positive and
    // to j otherwise; winner: most votes, ties to the smaller category index.
    // Any of the three may be null. On a refusal nothing is written.
    ZanSvm::ZanStatus Decide(const ZanCommon::Record& record, double* pairValues, int* votes, int* winner) const;
    // The regressor's prediction; 150013 for a classifier.
    ZanSvm::ZanStatus Predict(const ZanCommon::Record& record, double* value) const;

private:
    struct State;
    std::unique_ptr<State> state;
};

#endif
