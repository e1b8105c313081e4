#ifndef ZANSVM_DRIVER_SVMEXTRAS_H
#define ZANSVM_DRIVER_SVMEXTRAS_H

// Additions beside the algorithm object's own interface: decision values and
// votes of a built model, class weights and calibration folds for a build,
// and cross-validation on one kernel matrix. Nothing here changes what the
// algorithm object does when it is not used.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "driver/ISVMAlgorithm.h"
#include "interface/RecordSource.h"
#include "interface/SVMSettings.h"
#include "interface/ZanStatus.h"
#include "interface/ZanSvmExport.h"
#include "model/SVMBuildExtras.h"
#include "zancommonr/Record.h"
#include "zancommonr/ZanVarList.h"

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
    // The fitted sigmoid of the pair at position `pair`: the probability of
    // its first class i is 1 / (1 + exp(A f + B)) of its decision value f,
    // so A < 0 when the probability rises with f, as the votes do. 150011
    // for a model without probabilities; 150013 for a pair out of range.
    ZanSvm::ZanStatus GetPairSigmoid(int pair, double* A, double* B) const;

private:
    struct State;
    std::unique_ptr<State> state;
};

// k-fold cross-validation of one data set and one set of kernel parameters:
// the kernel matrix is computed once, and every fold and grid value is a
// sub-problem solved on it through the problem view's index map, the same
// problem a build on the fold's other records alone solves.
struct ZANSVM_EXPORT SVMCrossValidationResult {
    // The grid as given; for a classifier, or an empty list, epsilon is
    // {the settings' epsilon}.
    std::vector<double> cValues;
    std::vector<double> epsilonValues;
    // Per grid point g = c index * epsilonValues.size() + epsilon index:
    // [g][fold] the fold's accuracy by votes (classifier) or mean squared
    // error (regressor); [g][record] the out-of-fold prediction of each
    // record of the source, category index or value, NaN for a record the
    // data set skipped.
    std::vector<std::vector<double>> foldScores;
    std::vector<std::vector<double>> outOfFold;
    // The fold of each record of the source, -1 for a skipped record.
    std::vector<int> foldOfRecord;
};

// Reads the source once, as a build does, with the settings (model type,
// kernel, tolerance, ...; C and epsilon come from the grid) and the extras'
// class weights (its calibration folds are not used). Folds are seeded and
// stratified as the calibration folds are. Polls the settings' cancel object
// (code 1) and reports to its listener like a build: stage 0 after the
// read, 2 after the kernel matrix, then 4 (classifier) or 5 (regressor) after
// each fold of each grid point. Refuses with 150018: folds < 2 or more than
// the usable records, an empty C list, C not finite and positive, epsilon
// not finite and >= 0, unusable settings or extras, a null result; 150012
// without a target; 150010 for a model type other than C-SVC and
// epsilon-SVR; and with the reading's or the kernel matrix's error. On a
// refusal or a cancellation the result is left empty.
// threads > 1 solves that many fold tasks at once, sharing the kernel matrix
// read-only; the result is the same for any number. The host's cancel
// object and listener are then still called from the calling thread only.
ZANSVM_EXPORT ZanSvm::ZanStatus CrossValidate(const SVMSettings& settings, const ZanVarList& variables,
                                             RecordSource* source, int folds, std::uint64_t seed,
                                             const std::vector<double>& cValues,
                                             const std::vector<double>& epsilonValues, const SVMBuildExtras& extras,
                                             SVMCrossValidationResult* result, int threads = 1);

class SVMVariableMatrix;
class ZanQueryCancel;

// Threads' worth of work shared by the fold tasks of several CrossValidate
// calls running at once (one per set of kernel parameters, say): each task
// takes a slot while it runs, and so does each call's read and kernel
// matrix, so that no more than `count` of them run together. A free slot
// goes to the waiting task of the largest priority (a read or matrix
// first, then by SVMCrossValidationOptions::rank), the longest waiting
// among equals. The slots also keep `count` pair copies, each shared by
// the tasks of one fold of one matrix that run at once.
class ZANSVM_EXPORT SVMTaskSlots {
public:
    explicit SVMTaskSlots(int count);
    ~SVMTaskSlots();
    SVMTaskSlots(const SVMTaskSlots&) = delete;
    SVMTaskSlots& operator=(const SVMTaskSlots&) = delete;

    // Waits for a slot; its number, or -1 once `cancel` (polled while
    // waiting, may be null) says so.
    int Acquire(double priority, ZanQueryCancel* cancel);
    void Release(int slot);
    // The pair copy of fold `fold` of matrix `matrix` (a number no other
    // matrix had), made with `bytes` the first time: the one the fold's
    // running tasks share, else one no task uses (the least recently used
    // of those made, a new one only when every one made is in use), given
    // to the fold. Give it back with ReturnCopy when the task ends.
    SVMVariableMatrix* ShareCopy(std::uint64_t matrix, int fold, std::size_t bytes);
    void ReturnCopy(SVMVariableMatrix* copy);

private:
    struct State;
    std::unique_ptr<State> state;
};

// How CrossValidate goes about its solves. The defaults solve every fold and
// grid value from zero on the packed kernel matrix alone.
struct ZANSVM_EXPORT SVMCrossValidationOptions {
    // Fold tasks solved at once, sharing the kernel matrix read-only.
    int threads = 1;
    // Make the kernel matrix square (8 n^2 bytes instead of the packed
    // 4 n(n+1), the triangle expanded in place): the solves read its rows
    // contiguously instead of striding through the triangle, several times
    // faster on large folds. It holds the same values, so the results stay
    // bit for bit the same. Without the memory for it, the packed matrix.
    bool squareMatrix = false;
    // Bytes each thread may hold for a copy of a two-class classifier's
    // fold problem in the solver's variable order (8 l^2 for l variables;
    // used from 1024 variables, below which the columns stay in the
    // processor's caches anyway), reused for the fold's next C: its columns
    // are read in one contiguous pass. The same values again: the results do
    // not change. With more classes a task's pairs would each need their own
    // copy, made for a few short solves: none is made. 0: no copies.
    std::size_t pairCopyBytes = 0;
    // A short solve does not pay for a copy: made from scratch, it costs
    // about as much as a few thousand steps' column reads, and more in fresh
    // memory. So the solves read the matrix until one of them has read
    // pairCopyDelay x l columns; its copy is made then, in the middle of the
    // solve, and every later solve of the call uses one from its start. 0:
    // every solve from its start. A copy that holds the fold already is
    // used at once.
    double pairCopyDelay = 0.0;
    // Solve each fold's C values in increasing order, each C' starting from
    // the previous C's multipliers times C'/C (still feasible) instead of
    // from zero. Fewer solver steps; the solutions then differ from separate
    // builds within the solver's tolerance rather than by rounding only, so
    // a record near a decision boundary may be predicted differently.
    bool warmStart = false;
    // Shared with other calls: threads then bounds this call's threads, and
    // the slots bound the tasks that run at once. Null: the call's own.
    SVMTaskSlots* slots = nullptr;
    // With shared slots, the tasks of a call of a lower rank take free slots
    // before those of a higher one: the calls' solves then run one call
    // after another rather than side by side, each fold's tasks together on
    // one shared pair copy, whose columns the processors then share in
    // their caches. Equal ranks take turns.
    int rank = 0;
};

// The same with options. A task is one fold of one grid point, or with
// warmStart one fold's C values in turn; the tasks are taken fold by fold,
// the largest C first within a fold, and each solve is reported as it is
// done. The results do not depend on the threads or the slots.
ZANSVM_EXPORT ZanSvm::ZanStatus CrossValidate(const SVMSettings& settings, const ZanVarList& variables,
                                             RecordSource* source, int folds, std::uint64_t seed,
                                             const std::vector<double>& cValues,
                                             const std::vector<double>& epsilonValues, const SVMBuildExtras& extras,
                                             SVMCrossValidationResult* result,
                                             const SVMCrossValidationOptions& options);

#endif
