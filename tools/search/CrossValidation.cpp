/*
 * Scores grid points by k-fold cross-validation: for a point and a fold it trains on the records
 * outside the fold, predicts those inside and reduces the predictions to one metric value. Run
 * takes either the shared-matrix path, with a retry by builds, or RunBuilds, where a pool runs one
 * complete build per point and fold. In RunBuilds a task writes only its own result slot, and the
 * slots are gathered into the outcome after the pool's wait. The builds share the records, classes
 * and fold assignment for reading, and the pool's stop flag ends them early. ScoreSettings goes
 * the whole way for a single point.
 */
#include "tools/search/CrossValidation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "driver/ISVMAlgorithm.h"
#include "driver/SVMExtras.h"
#include "driver/SVMFactory.h"
#include "interface/MemoryRecordSource.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "interface/ZanQueryCancel.h"
#include "model/SVMOutput.h"
#include "tools/columns/BuildRecords.h"
#include "tools/columns/RecordEncoder.h"
#include "tools/runtime/CancelWatch.h"
#include "tools/runtime/MemoryBudget.h"
#include "tools/runtime/NumberText.h"
#include "tools/runtime/Processors.h"
#include "tools/runtime/ProgressPrinter.h"
#include "tools/runtime/StatusText.h"
#include "tools/runtime/ToolError.h"
#include "tools/search/BuildsProgress.h"
#include "tools/search/IntegerOption.h"
#include "tools/search/TaskPool.h"

namespace {

// Each build's cancel object: it reads the pool's stop flag, so one store
// cancels every running build at its next poll.
class StopFlagCancel : public ZanQueryCancel {
public:
    // Keeps a reference, so the flag must outlive this object.
    explicit StopFlagCancel(const std::atomic<bool>& stop) : fStop(stop) {}
    // Relaxed order is enough because the flag announces no other data; a build may see the store
    // a little late and then stops one poll later.
    bool IsCancelled() override { return fStop.load(std::memory_order_relaxed); }

private:
    const std::atomic<bool>& fStop;
};

// The class of a record is its target cell cast to an int, later used as an index into the
// target's categories. A regressor gets zeros: only the vector's size matters then, as MakeFolds
// takes the number of records from it.
std::vector<int> ClassesOf(const ColumnTypes& types, const std::vector<ZanCommon::Record>& records, bool regression) {
    std::vector<int> classes(records.size(), 0);
    if (regression) return classes;
    const int target = static_cast<int>(types.GetTargetPosition());
    for (std::size_t r = 0; r < records.size(); ++r) classes[r] = static_cast<int>(records[r][target]);
    return classes;
}

// A regressor's folds depend on the record count and the seed alone; a classifier's also on the
// classes, which is how they are stratified.
Folds MakeFolds(std::size_t k, const std::vector<int>& classes, std::uint64_t seed, bool regression) {
    return regression ? Folds(k, classes.size(), seed) : Folds(k, classes, seed);
}

std::string Mebibytes(double bytes) { return NumberText::Fixed(bytes / (1024.0 * 1024.0), 0) + " MiB"; }

// The slot of one task. Without `finished`, a task that never ran would look like a build that
// succeeded with score 0, since both hold a default status.
struct FoldResult {
    ZanSvm::ZanStatus status;
    double score = 0.0;
    bool finished = false;
};

// Points finish one after another, so that a cancelled run still has whole
// points to show. The likely costliest points (large C and gamma, small
// epsilon) go first so that no long build is left running alone at the end.
std::vector<std::size_t> TaskOrder(const std::vector<GridPoint>& points) {
    std::vector<std::size_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A stable sort keeps equal points in the order given. For (C 1, gamma 1), (C 10, gamma 0.1),
    // (C 10, gamma 1) the order is 2, 1, 0.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const GridPoint& p = points[a];
        const GridPoint& q = points[b];
        if (p.c != q.c) return p.c > q.c;
        if (p.gamma != q.gamma) return p.gamma > q.gamma;
        return p.epsilon < q.epsilon;
    });
    return order;
}


}  // namespace

// The test for empty is needed because all_of is true on an empty range. A fold whose build failed
// counts as done too, so a complete point may still be a failed one.
bool PointScore::IsComplete() const {
    return !done.empty() && std::all_of(done.begin(), done.end(), [](bool d) { return d; });
}

// Averages every slot, including folds not done, which RunBuilds presets to 0; the mean describes
// the point only once it is complete and has not failed.
double PointScore::Mean() const {
    double sum = 0.0;
    for (double s : folds) sum += s;
    return folds.empty() ? 0.0 : sum / static_cast<double>(folds.size());
}

// Sample deviation, dividing by n - 1: scores 0.8, 0.9 and 1.0 give squares of 0.02, divided by 2
// is 0.01, so 0.1. Fewer than two folds return 0 instead of dividing by zero.
double PointScore::StdDev() const {
    if (folds.size() < 2) return 0.0;
    const double mean = Mean();
    double squares = 0.0;
    for (double s : folds) squares += (s - mean) * (s - mean);
    return std::sqrt(squares / static_cast<double>(folds.size() - 1));
}

// The records must have no missing cells, as UsableRecords delivers them, because the classes are
// read straight from the target cells. Input that cannot fill the folds ends in a ToolError that
// names the option in `foldsOption`.
CrossValidation::CrossValidation(const ColumnTypes& types, std::vector<ZanCommon::Record> records,
                                 std::size_t numOfFolds, std::uint64_t seed, bool regression, const char* foldsOption)
    : fTypes(types),
      fRecords(std::move(records)),
      fClasses(ClassesOf(types, fRecords, regression)),
      fRegression(regression),
      fSeed(seed),
      fFolds(MakeFolds(numOfFolds, fClasses, seed, regression)),
      fMetric(Metric::Default(regression)) {
    const std::string k = std::to_string(numOfFolds);
    // With fewer records than folds, at least one fold would have nothing to predict.
    if (fRecords.size() < numOfFolds) {
        throw ToolError::Input(std::string(foldsOption) + " " + k + " is refused: there are only " +
                               std::to_string(fRecords.size()) + " usable records, fewer than the folds");
    }
    if (!regression) {
        const ModelColumn& target = types.GetTarget();
        std::vector<std::size_t> counts(target.categories.size(), 0);
        for (int c : fClasses) ++counts[static_cast<std::size_t>(c)];
        for (std::size_t c = 0; c < counts.size(); ++c) {
            // A category without usable records is let through; one with some but fewer than k is
            // refused, as at least one fold would lack it. With k = 5 and counts 40, 3 and 0, the
            // 3 is refused and the 0 is not.
            if (counts[c] > 0 && counts[c] < numOfFolds) {
                throw ToolError::Input(std::string(foldsOption) + " " + k + " is refused: category \"" +
                                       target.categories[c] + "\" of " + target.name + " has only " +
                                       std::to_string(counts[c]) + " usable records, fewer than the folds");
            }
        }
    }
}

// Copies the records without missing cells, in source order. The source is rewound before the loop
// to start from the first record, and after it so that the next reader does as well.
std::vector<ZanCommon::Record> CrossValidation::UsableRecords(BuildRecords& records) {
    std::vector<ZanCommon::Record> usable;
    MemoryRecordSource* source = records.GetSource();
    source->Rewind();
    while (const ZanCommon::Record* record = source->GetNextRecord()) {
        if (!RecordEncoder::HasMissing(*record)) usable.push_back(*record);
    }
    source->Rewind();
    return usable;
}

// Size of a triangular matrix with its diagonal, 8 bytes a value, for the largest training set:
// 1000 records give 500500 values or 4004000 bytes. Computing in double avoids integer overflow
// for large n.
double CrossValidation::GetKernelBytes() const {
    const double n = static_cast<double>(fFolds.GetLargestTrainingSize());
    return 8.0 * n * (n + 1.0) / 2.0;
}

// Runs on several pool threads at once, so what it changes is local: settings, cancel object,
// training source, factory and algorithm. `score` is written only on success.
ZanSvm::ZanStatus CrossValidation::RunFold(const SVMSettings& base, const GridPoint& point, std::size_t fold,
                                           const std::atomic<bool>& stop, double& score) const {
    SVMSettings settings(base);
    settings.SetC(point.c);
    settings.SetGamma(point.gamma);
    if (fRegression) settings.SetEpsilon(point.epsilon);
    // The error scale takes no part in the metrics, nor the probabilities in the votes.
    const bool byVotes = !fRegression && !fByProbabilities;
    // Must come before the algorithm is created from these settings; the calibration folds below
    // depend on it as well.
    if (fRegression || byVotes) settings.SetAppendProbability(false);
    StopFlagCancel cancel(stop);
    // `cancel` is declared before the algorithm and so is destroyed after it, which keeps this
    // pointer valid for the algorithm's whole life.
    settings.SetCancelPointer(&cancel);
    // Concurrent builds would otherwise all report to the one listener copied from `base`;
    // progress is shown as a count of finished builds instead.
    settings.SetProgressListener(nullptr);

    const std::vector<std::size_t>& foldOf = fFolds.GetFoldOf();
    MemoryRecordSource training;
    for (std::size_t r = 0; r < fRecords.size(); ++r) {
        // The held-out fold stays out of training. With k = 5, a build sees about four fifths of
        // the records.
        if (foldOf[r] != fold) training.Add(fRecords[r]);
    }
    ZanVarList vars = fTypes.MakeVarList();
    SVMFactory factory;
    std::unique_ptr<ISVMAlgorithm> algorithm(factory.CreateSVMAlgorithm(settings, vars));
    // No algorithm means that the factory refused the settings or columns; its status tells why.
    if (!algorithm) return factory.GetStatus();
    SVMBuildExtras extras = fExtras;
    // Without probabilities there is nothing to calibrate, so the folds asked for in the extras
    // are dropped for this build.
    if (!settings.IsAppendProbability()) extras.calibrationFolds = 0;
    const ZanSvm::ZanStatus extrasSet = SetBuildExtras(*algorithm, extras);
    if (extrasSet.IsError()) return extrasSet;
    const ZanSvm::ZanStatus built = algorithm->Build(&training, nullptr);
    if (built.IsError()) return built;
    // Made after Build because it decides with the built model. It is passed on only when the
    // classifier is judged by votes.
    const SVMDecisionScorer votes(*algorithm);

    FoldPredictions predictions;
    const ZanSvm::ZanStatus predicted = PredictFold(*algorithm, byVotes ? &votes : nullptr, fold, stop, predictions);
    if (predicted.IsError()) return predicted;
    score = fMetric.Compute(predictions, fTypes.GetTarget().categories.size());
    return ZanSvm::ZanStatus();
}

// Scores the held-out fold with the model trained without it. `votes` is null for a regressor and
// for a classifier judged by probabilities. The vectors in `predictions` are filled in step: the
// same index means the same record.
ZanSvm::ZanStatus CrossValidation::PredictFold(ISVMAlgorithm& algorithm, const SVMDecisionScorer* votes,
                                               std::size_t fold, const std::atomic<bool>& stop,
                                               FoldPredictions& predictions) const {
    const std::vector<std::size_t>& foldOf = fFolds.GetFoldOf();
    const int numClasses = static_cast<int>(fTypes.GetTarget().categories.size());
    const int target = static_cast<int>(fTypes.GetTargetPosition());
    SVMOutput classified(numClasses);
    SVMOutput regressed;
    for (std::size_t r = 0; r < fRecords.size(); ++r) {
        if (foldOf[r] != fold) continue;
        // The build's cancel object is not consulted in this loop, so the flag is read for each
        // record. The Cancelled status makes RunBuilds treat the fold as not done.
        if (stop.load(std::memory_order_relaxed)) return ZanSvm::ZanStatus(ZanSvm::StatusCode::Cancelled, false);
        SVMOutput* output = fRegression ? &regressed : &classified;
        int winner = -1;
        const ZanSvm::ZanStatus scored = votes != nullptr ? votes->Decide(fRecords[r], nullptr, nullptr, &winner)
                                                          : algorithm.Score(fRecords[r], output);
        if (scored.IsError()) return scored;
        if (fRegression) {
            predictions.actualValues.push_back(fRecords[r][target]);
            predictions.predictedValues.push_back(output->GetPredMean());
        } else {
            predictions.actualClasses.push_back(fClasses[r]);
            predictions.predictedClasses.push_back(votes != nullptr ? winner : output->GetWinningIndex());
            if (votes == nullptr) predictions.probabilities.push_back(output->GetOutProbabilities());
        }
    }
    return ZanSvm::ZanStatus();
}

// The number of builds to run at once: `jobs` (0 counts as 1), lowered to what memory allows for
// one kernel matrix per build, then to the number of builds. With 8 jobs, room for 3 and 2 builds,
// the result is 2. Only the memory limit is reported to the user.
unsigned CrossValidation::Threads(std::size_t builds, unsigned jobs, ProgressPrinter& progress) const {
    const double kernelBytes = GetKernelBytes();
    const double available = MemoryBudget::Available();
    const unsigned wanted = std::max(jobs, 1u);
    const unsigned allowed = MemoryBudget::Concurrent(wanted, kernelBytes, available);
    if (allowed < wanted) {
        progress.Message("zansvm: running " + std::to_string(allowed) + (allowed == 1 ? " build" : " builds") +
                         " at a time rather than " +
                         std::to_string(wanted) + ": the kernel matrix of " +
                         std::to_string(fFolds.GetLargestTrainingSize()) + " training records takes " +
                         Mebibytes(kernelBytes) + " and " + Mebibytes(available) + " of memory are available");
    }
    return static_cast<unsigned>(std::min<std::size_t>(allowed, builds));
}

CrossValidation::Outcome CrossValidation::Run(const SVMSettings& base, const std::vector<GridPoint>& points,
                                              unsigned jobs, ProgressPrinter& progress) const {
    // /proc/meminfo once: reading it costs about as much as a small set's read.
    const double available = MemoryBudget::Available();
    // The shared matrix serves regressors and classifiers judged by votes. Judging by
    // probabilities takes complete builds, as does a matrix that does not fit.
    if ((fRegression || !fByProbabilities) && SharedMatrixFits(available)) {
        Outcome outcome = RunShared(base, points, jobs, progress, available);
        RetryByBuilds(base, points, jobs, progress, outcome);
        return outcome;
    }
    return RunBuilds(base, points, jobs, progress);
}

CrossValidation::Outcome CrossValidation::RunBuilds(const SVMSettings& base, const std::vector<GridPoint>& points,
                                                    unsigned jobs, ProgressPrinter& progress) const {
    const std::size_t k = fFolds.GetNumOfFolds();
    const std::size_t total = points.size() * k;
    Outcome outcome;
    outcome.buildsTotal = total;
    // All slots exist from the start, so a cancelled run returns a full set of points whose
    // missing folds have `done` false.
    outcome.points.assign(points.size(), PointScore());
    for (PointScore& p : outcome.points) {
        p.folds.assign(k, 0.0);
        p.done.assign(k, false);
    }
    // Without points there is no task to start, and the check on started threads below would
    // throw.
    if (total == 0) return outcome;
    const unsigned threads = Threads(total, jobs, progress);

    // Task t is fold t % k of point order[t / k].
    const std::vector<std::size_t> order = TaskOrder(points);
    // Sized once and never resized while the pool runs, so tasks can write their own elements
    // without a lock.
    std::vector<FoldResult> results(total);
    TaskPool pool(total, [&](std::size_t t, const std::atomic<bool>& stop) {
        FoldResult& r = results[t];
        try {
            // With k = 5, task 13 is fold 3 of point order[2].
            r.status = RunFold(base, points[order[t / k]], t % k, stop, r.score);
        } catch (...) {
            // Out of memory copying the fold, say: that point fails, the process goes on.
            r.status = ZanSvm::ZanStatus(ZanSvm::StatusCode::Exception, false);
        }
        // Set after an exception as well, so that the fold is gathered as failed and not skipped
        // as never run.
        r.finished = true;
    });
    const std::size_t started = pool.Start(threads);
    if (started == 0) throw ToolError(ExitStatus::LibraryError, "cross-validation could start no thread");

    if (progress.GetMode() != ProgressPrinter::Mode::None) {
        progress.Message("zansvm: cross-validating " + std::to_string(points.size()) + " grid points x " +
                         std::to_string(k) + " folds = " + std::to_string(total) + " builds, " +
                         std::to_string(started) + " at a time");
    }
    BuildsProgress shown(total, progress);
    pool.Wait([&](std::size_t finished) {
        // Turns a signal into the pool's stop flag, which running builds see through
        // StopFlagCancel and PredictFold reads itself.
        if (CancelWatch::ReceivedSignal() != 0) pool.Stop();
        shown.Update(finished, pool.IsStopped());
    });

    for (std::size_t t = 0; t < total; ++t) {
        const FoldResult& r = results[t];
        // Folds that never ran or were cancelled keep `done` false. A failed build passes this
        // test: it counts as done, with the score 0 it started with.
        if (!r.finished || r.status.GetErrorCode() == ZanSvm::StatusCode::Cancelled) continue;
        ++outcome.buildsDone;
        PointScore& p = outcome.points[order[t / k]];
        const std::size_t fold = t % k;
        p.done[fold] = true;
        p.folds[fold] = r.score;
        // Only the first failure is kept. A point's tasks are consecutive with rising folds, so it
        // is the lowest failed fold, whichever thread ended first.
        if (r.status.IsError() && !p.failed) {
            p.failed = true;
            p.failure = r.status;
            p.failedFold = fold;
        }
    }
    // The signal is read again because it may arrive after the last poll of the wait.
    outcome.cancelled = pool.IsStopped() || CancelWatch::ReceivedSignal() != 0;
    progress.End("cross-validated: " + std::to_string(outcome.buildsDone) + " of " + std::to_string(total) +
                 " builds");
    progress.Finish();
    return outcome;
}

// A failed point shows its failure in place of a mean, which would include the failed fold's 0.
// Folds count from 0 inside and from 1 in the text.
std::string CrossValidation::ScoreText(const PointScore& score) const {
    if (score.failed) {
        return "failed: the build of fold " + std::to_string(score.failedFold + 1) + " ended with " +
               StatusText::Describe(score.failure);
    }
    return fMetric.GetLabel() + " " + NumberText::Fixed(score.Mean(), 4) + " (std dev " +
           NumberText::Fixed(score.StdDev(), 4) + ")";
}

std::string CrossValidation::Describe(std::uint64_t seed) const {
    return std::to_string(fFolds.GetNumOfFolds()) + " folds of " + std::to_string(fRecords.size()) + " records" +
           (fRegression ? "" : ", stratified by " + fTypes.GetTarget().name) + ", seed " + std::to_string(seed);
}

unsigned CrossValidation::Cores() { return Processors::Usable(); }

// Returns false when cancelled, leaving `line` and `detail` untouched; `detail` may be null.
// Refused options or too few records throw instead.
bool CrossValidation::ScoreSettings(const std::string& foldsText, const std::string& seedText,
                                    const SVMSettings& settings, const SVMBuildExtras& extras,
                                    const ColumnTypes& types, BuildRecords& training, ProgressPrinter& progress,
                                    std::string& line, SettingsScore* detail) {
    const bool regression = settings.GetModelType() == SVMConst::EpsilonSVR;
    // At least 2, since a single fold would leave no record to train on.
    const int folds = IntegerOption::Parse("--cv", foldsText, 2, INT_MAX);
    const int seed = IntegerOption::Parse("--seed", seedText, 0, INT_MAX);
    CrossValidation cv(types, UsableRecords(training), static_cast<std::size_t>(folds),
                       static_cast<std::uint64_t>(seed), regression, "--cv");
    cv.SetExtras(extras);
    // The point repeats the settings' own values, so RunFold, which overwrites them from the
    // point, builds with the settings as given.
    const GridPoint point{settings.GetC(), settings.GetGamma(), settings.GetEpsilon()};
    const Outcome outcome = cv.Run(settings, {point}, Cores(), progress);
    if (outcome.cancelled) return false;
    line = "Cross-validation: " + cv.ScoreText(outcome.points[0]) + " over " + cv.Describe(static_cast<std::uint64_t>(seed));
    if (detail != nullptr) {
        *detail = SettingsScore{outcome.points[0], cv.GetFolds().GetNumOfFolds(), cv.GetNumOfRecords(),
                                static_cast<std::uint64_t>(seed)};
    }
    return true;
}
