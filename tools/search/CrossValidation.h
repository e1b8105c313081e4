#ifndef ZANSVM_TOOLS_CROSSVALIDATION_H
#define ZANSVM_TOOLS_CROSSVALIDATION_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/SVMExtras.h"
#include "interface/ZanStatus.h"
#include "tools/columns/ColumnTypes.h"
#include "tools/search/Folds.h"
#include "tools/search/Metrics.h"
#include "zancommonr/Record.h"

class BuildRecords;
class ISVMAlgorithm;
class SVMDecisionScorer;
class ProgressPrinter;
class SVMSettings;

// One parameter set of a search.
struct GridPoint {
    double c = 1.0;
    double gamma = 1.0;
    double epsilon = 0.1;
};

// The folds' scores of one grid point: the metric of each test fold.
struct PointScore {
    std::vector<double> folds;  // in fold order
    std::vector<bool> done;
    bool failed = false;
    ZanSvm::ZanStatus failure;  // of the lowest failing fold
    std::size_t failedFold = 0;

    bool IsComplete() const;
    double Mean() const;
    // Sample standard deviation (n - 1); 0 for one fold.
    double StdDev() const;
};

// k-fold cross-validation over the usable records of a training file. Each
// fold's model is trained on the other folds and predicts the fold: a
// classifier by the votes of its pairs (through its probabilities when
// SetScoreByProbabilities asks for them), a regressor without its error
// scale, which takes no part in its metrics; the metric scores the fold. By votes, the library's
// CrossValidate computes one kernel matrix per gamma and solves every C,
// epsilon and fold from it (RunShared), on threads that share the matrix;
// otherwise, or when not even one matrix of all records fits in the
// available memory, each fold's model is built by its own algorithm
// object (RunBuilds). Tasks run on a TaskPool, at most as many matrices at
// once as fit in the available memory; the figures do not depend on the
// number of threads, and both ways give the same figures.
class CrossValidation {
public:
    // records: encoded in variable-list order, none with a missing value.
    // Throws ToolError (exit status 2) when there are fewer records than
    // folds, or a class has fewer records than there are folds (a training
    // fold could then lack the class).
    CrossValidation(const ColumnTypes& types, std::vector<ZanCommon::Record> records, std::size_t numOfFolds,
                    std::uint64_t seed, bool regression, const char* foldsOption);

    // The records of a training file that the library trains on.
    static std::vector<ZanCommon::Record> UsableRecords(BuildRecords& records);

    const Folds& GetFolds() const { return fFolds; }
    const ColumnTypes& GetTypes() const { return fTypes; }
    std::size_t GetNumOfRecords() const { return fRecords.size(); }
    bool IsRegression() const { return fRegression; }
    // Accuracy or RMSE unless set.
    void SetMetric(const Metric& metric) { fMetric = metric; }
    const Metric& GetMetric() const { return fMetric; }
    // Bytes of the kernel matrix of the largest training set: 8 n(n+1)/2.
    double GetKernelBytes() const;
    // The class weights (and, for probabilities, the calibration folds) of the folds' models.
    void SetExtras(const SVMBuildExtras& extras) { fExtras = extras; }
    // Each fold's C values solved in increasing order, each from the last
    // (CrossValidate's warm start); off, each from zero.
    void SetWarmStart(bool warm) { fWarmStart = warm; }
    // A classifier's folds through its probabilities instead of its votes.
    void SetScoreByProbabilities(bool byProbabilities) { fByProbabilities = byProbabilities; }

    struct Outcome {
        std::vector<PointScore> points;
        std::size_t buildsDone = 0;
        std::size_t buildsTotal = 0;
        bool cancelled = false;
    };

    // Scores every grid point on every fold with up to `jobs` threads. The
    // base settings give everything but C, gamma and epsilon. A SIGINT or
    // SIGTERM (CancelWatch) cancels the running builds through their cancel
    // objects; the outcome then holds what was done.
    Outcome Run(const SVMSettings& base, const std::vector<GridPoint>& points, unsigned jobs,
                ProgressPrinter& progress) const;

    // "accuracy 0.9600 (std dev 0.0365)", named by the metric; for a failed point, the fold and the status.
    std::string ScoreText(const PointScore& score) const;
    // "5 folds of 150 records, stratified by species, seed 1"
    std::string Describe(std::uint64_t seed) const;

    // `train --cv K`: cross-validates the one parameter set of the settings
    // on all cores and sets the summary line. False when cancelled. Throws
    // ToolError (exit status 2) for refused --cv or --seed values.
    // `detail`, when given, gets the folds' scores.
    struct SettingsScore {
        PointScore point;
        std::size_t numOfFolds = 0;
        std::size_t numOfRecords = 0;
        std::uint64_t seed = 0;
    };
    static bool ScoreSettings(const std::string& foldsText, const std::string& seedText, const SVMSettings& settings,
                              const SVMBuildExtras& extras, const ColumnTypes& types, BuildRecords& training,
                              ProgressPrinter& progress, std::string& line, SettingsScore* detail = nullptr);
    // The processors this process may use (Processors::Usable), at least one.
    static unsigned Cores();

private:
    struct GammaRun;
    // Every point by separate builds of each fold.
    Outcome RunBuilds(const SVMSettings& base, const std::vector<GridPoint>& points, unsigned jobs,
                      ProgressPrinter& progress) const;
    // Every point on one kernel matrix per gamma; the points of a gamma
    // whose cross-validation failed are marked failed (RetryByBuilds then
    // finds the fold and the status).
    // `available`: MemoryBudget::Available(), read once for the whole run.
    Outcome RunShared(const SVMSettings& base, const std::vector<GridPoint>& points, unsigned jobs,
                      ProgressPrinter& progress, double available) const;
    void SolveGamma(const SVMSettings& base, const std::vector<GridPoint>& points, unsigned threads,
                    SVMTaskSlots& slots, const std::atomic<bool>& stop, std::atomic<std::size_t>& solved, GammaRun& run) const;
    void StoreGamma(const std::vector<GridPoint>& points, const GammaRun& run, Outcome& outcome) const;
    void RetryByBuilds(const SVMSettings& base, const std::vector<GridPoint>& points, unsigned jobs,
                       ProgressPrinter& progress, Outcome& outcome) const;
    // Whether one kernel matrix of all records fits in the available memory.
    bool SharedMatrixFits(double available) const;
    // The threads to run `builds` builds on: `jobs`, fewer when their
    // kernel matrices do not fit in the available memory (said on progress).
    unsigned Threads(std::size_t builds, unsigned jobs, ProgressPrinter& progress) const;
    ZanSvm::ZanStatus RunFold(const SVMSettings& base, const GridPoint& point, std::size_t fold,
                              const std::atomic<bool>& stop, double& score) const;
    // The fold's records as the model predicts them.
    // By the votes of `votes` when given, else through the probabilities.
    ZanSvm::ZanStatus PredictFold(ISVMAlgorithm& algorithm, const SVMDecisionScorer* votes, std::size_t fold,
                                  const std::atomic<bool>& stop, FoldPredictions& predictions) const;

    const ColumnTypes& fTypes;
    std::vector<ZanCommon::Record> fRecords;
    std::vector<int> fClasses;
    bool fRegression;
    std::uint64_t fSeed;
    Folds fFolds;
    Metric fMetric;
    SVMBuildExtras fExtras;
    bool fByProbabilities = false;
    bool fWarmStart = false;
};

#endif
