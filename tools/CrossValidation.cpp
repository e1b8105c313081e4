/*
 * Estimates how well SVM settings do on unseen records by k-fold cross-validation: a model is
 * built on all folds but one and scored on the fold left out. The constructor fixes the records
 * and their folds, and Run then turns each pair of grid point and fold into a numbered task that a
 * pool of threads works through. Workers share a task counter, a stop flag and a result table,
 * while the calling thread draws progress, relays signals to the stop flag and, after joining the
 * workers, gathers the results per point. ScoreSettings is the short route, which runs a single
 * point taken from given settings and words the result as one line.
 */
#include "tools/CrossValidation.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "driver/ISVMAlgorithm.h"
#include "driver/SVMFactory.h"
#include "interface/MemoryRecordSource.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "interface/ZanQueryCancel.h"
#include "model/SVMOutput.h"
#include "tools/BuildRecords.h"
#include "tools/CancelWatch.h"
#include "tools/IntegerOption.h"
#include "tools/MemoryBudget.h"
#include "tools/StatusText.h"
#include "tools/NumberText.h"
#include "tools/ProgressPrinter.h"
#include "tools/RecordEncoder.h"
#include "tools/ToolError.h"

namespace {

// Each build's cancel object: it reads the pool's stop flag, so one store
// cancels every running build at its next poll.
class StopFlagCancel : public ZanQueryCancel {
public:
    explicit StopFlagCancel(const std::atomic<bool>& stop) : fStop(stop) {}
    bool IsCancelled() override { return fStop.load(std::memory_order_relaxed); }

private:
    const std::atomic<bool>& fStop;
};

// For regression the zeros are placeholders: MakeFolds then uses just the length of this vector,
// which has to equal the number of records. For classification the target value is a category
// index held as a number, hence the cast.
std::vector<int> ClassesOf(const ColumnTypes& types, const std::vector<ZanCommon::Record>& records, bool regression) {
    std::vector<int> classes(records.size(), 0);
    if (regression) return classes;
    const int target = static_cast<int>(types.GetTargetPosition());
    for (std::size_t r = 0; r < records.size(); ++r) classes[r] = static_cast<int>(records[r][target]);
    return classes;
}

// Regression splits by record count alone. Classification hands over the classes themselves so
// that the folds can be stratified by them.
Folds MakeFolds(std::size_t k, const std::vector<int>& classes, std::uint64_t seed, bool regression) {
    return regression ? Folds(k, classes.size(), seed) : Folds(k, classes, seed);
}

// From one minute on, the seconds are rounded before they are split, so the remainder stays within
// 0 to 59: 125.4 becomes 125 and prints as "2 min 5 s".
std::string Duration(double seconds) {
    if (seconds < 60.0) return NumberText::Fixed(seconds, 0) + " s";
    const long whole = std::lround(seconds);
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

std::string Mebibytes(double bytes) { return NumberText::Fixed(bytes / (1024.0 * 1024.0), 0) + " MiB"; }

}  // namespace

// The test for empty is needed because all_of is true for an empty range, which would make a point
// without folds look complete.
bool PointScore::IsComplete() const {
    return !done.empty() && std::all_of(done.begin(), done.end(), [](bool d) { return d; });
}

// Divides by the number of folds, not by the number done. Run presets each fold to 0.0, so the
// mean is meaningful just for a point that IsComplete and has not failed.
double PointScore::Mean() const {
    double sum = 0.0;
    for (double s : folds) sum += s;
    return folds.empty() ? 0.0 : sum / static_cast<double>(folds.size());
}

// Sample standard deviation, dividing by n - 1, which is why fewer than two folds give 0. Scores
// 0.8, 0.9 and 1.0 have mean 0.9 and squares summing to 0.02; 0.02 / 2 = 0.01, and the root is
// 0.1.
double PointScore::StdDev() const {
    if (folds.size() < 2) return 0.0;
    const double mean = Mean();
    double squares = 0.0;
    for (double s : folds) squares += (s - mean) * (s - mean);
    return std::sqrt(squares / static_cast<double>(folds.size() - 1));
}

// C++ initialises members in the order the class declares them, not in the order written here.
// ClassesOf reads fRecords and MakeFolds reads fClasses, so the declarations must keep fRecords
// before fClasses before fFolds.
CrossValidation::CrossValidation(const ColumnTypes& types, std::vector<ZanCommon::Record> records,
                                 std::size_t numOfFolds, std::uint64_t seed, bool regression, const char* foldsOption)
    : fTypes(types),
      fRecords(std::move(records)),
      fClasses(ClassesOf(types, fRecords, regression)),
      fRegression(regression),
      fFolds(MakeFolds(numOfFolds, fClasses, seed, regression)) {
    const std::string k = std::to_string(numOfFolds);
    // With fewer records than folds, at least one fold would have no record to score.
    if (fRecords.size() < numOfFolds) {
        throw ToolError::Input(std::string(foldsOption) + " " + k + " is refused: there are only " +
                               std::to_string(fRecords.size()) + " usable records, fewer than the folds");
    }
    if (!regression) {
        const ModelColumn& target = types.GetTarget();
        std::vector<std::size_t> counts(target.categories.size(), 0);
        // The class is used directly as an index, so a record's target value must be a position in
        // target.categories.
        for (int c : fClasses) ++counts[static_cast<std::size_t>(c)];
        for (std::size_t c = 0; c < counts.size(); ++c) {
            // A category that has fewer records than there are folds would be absent from some
            // fold. One with no records at all is let through, as there is nothing to spread: with
            // 5 folds, counts of 0 and 5 pass and a count of 3 is refused.
            if (counts[c] > 0 && counts[c] < numOfFolds) {
                throw ToolError::Input(std::string(foldsOption) + " " + k + " is refused: category \"" +
                                       target.categories[c] + "\" of " + target.name + " has only " +
                                       std::to_string(counts[c]) + " usable records, fewer than the folds");
            }
        }
    }
}

// Copies out the records without missing values. The source is rewound before reading, to start
// from the first record whatever was read earlier, and again afterwards, so that the next reader
// finds it at the start.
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

// Size of a triangular matrix with its diagonal, n(n + 1)/2 entries of 8 bytes, for the largest
// training set of the folds. For n = 1000 that is 4,004,000 bytes. Working in double keeps a large
// n from overflowing an integer product.
double CrossValidation::GetKernelBytes() const {
    const double n = static_cast<double>(fFolds.GetLargestTrainingSize());
    return 8.0 * n * (n + 1.0) / 2.0;
}

// Trains on the records outside the fold and scores those inside it. Several workers run this at
// the same time, so it changes no member and keeps its working state local. The score is written
// just before the successful return; on an error or a cancel the caller's value stays as it was.
ZanSvm::ZanStatus CrossValidation::RunFold(const SVMSettings& base, const GridPoint& point, std::size_t fold,
                                           const std::atomic<bool>& stop, double& score) const {
    SVMSettings settings(base);
    settings.SetC(point.c);
    settings.SetGamma(point.gamma);
    if (fRegression) {
        settings.SetEpsilon(point.epsilon);
        // The error scale takes no part in the RMSE.
        settings.SetAppendProbability(false);
    }
    // The settings keep a pointer to this local object. It is declared before the algorithm and is
    // therefore destroyed after it, so the pointer stays valid for the whole build.
    StopFlagCancel cancel(stop);
    settings.SetCancelPointer(&cancel);
    // Listeners set in base would otherwise be reachable from several worker threads at once.
    // Progress is reported by Run instead, per finished build.
    settings.SetProgressListener(nullptr);
    settings.SetWorkListener(nullptr);

    const std::vector<std::size_t>& foldOf = fFolds.GetFoldOf();
    MemoryRecordSource training;
    for (std::size_t r = 0; r < fRecords.size(); ++r) {
        if (foldOf[r] != fold) training.Add(fRecords[r]);
    }
    ZanVarList vars = fTypes.MakeVarList();
    SVMFactory factory;
    std::unique_ptr<ISVMAlgorithm> algorithm(factory.CreateSVMAlgorithm(settings, vars));
    // Without an algorithm object, the factory's status carries the reason.
    if (!algorithm) return factory.GetStatus();
    const ZanSvm::ZanStatus built = algorithm->Build(&training, nullptr);
    if (built.IsError()) return built;

    const int numClasses = static_cast<int>(fTypes.GetTarget().categories.size());
    const int target = static_cast<int>(fTypes.GetTargetPosition());
    std::size_t count = 0, correct = 0;
    double squares = 0.0;
    SVMOutput classified(numClasses);
    SVMOutput regressed;
    for (std::size_t r = 0; r < fRecords.size(); ++r) {
        if (foldOf[r] != fold) continue;
        // The cancel object serves the build; the scoring loop polls the flag itself, once per
        // record. Returning Cancelled makes Run leave this fold out of the results.
        if (stop.load(std::memory_order_relaxed)) return ZanSvm::ZanStatus(ZanSvm::StatusCode::Cancelled, false);
        SVMOutput* output = fRegression ? &regressed : &classified;
        const ZanSvm::ZanStatus scored = algorithm->Score(fRecords[r], output);
        if (scored.IsError()) return scored;
        ++count;
        if (fRegression) {
            const double error = output->GetPredMean() - fRecords[r][target];
            squares += error * error;
        } else if (output->GetWinningIndex() == fClasses[r]) {
            ++correct;
        }
    }
    // The lower limit of 1 avoids dividing by zero when the fold is empty. Errors of 3 and 4 give
    // the root of 25 / 2, about 3.54; 8 correct out of 10 give 0.8. A lower RMSE is better, but a
    // higher accuracy is.
    score = fRegression ? std::sqrt(squares / static_cast<double>(std::max<std::size_t>(count, 1)))
                        : static_cast<double>(correct) / static_cast<double>(std::max<std::size_t>(count, 1));
    return ZanSvm::ZanStatus();
}

// Starts the workers, waits while showing progress, then joins them and fills the outcome. A
// failed build is recorded on its point and the other tasks go on; a signal ends the run early,
// with the finished builds kept in the outcome.
CrossValidation::Outcome CrossValidation::Run(const SVMSettings& base, const std::vector<GridPoint>& points,
                                              unsigned jobs, ProgressPrinter& progress) const {
    const std::size_t k = fFolds.GetNumOfFolds();
    const std::size_t total = points.size() * k;
    Outcome outcome;
    outcome.buildsTotal = total;
    outcome.points.assign(points.size(), PointScore());
    for (PointScore& p : outcome.points) {
        p.folds.assign(k, 0.0);
        p.done.assign(k, false);
    }
    // Leaves before any thread starts when there is nothing to build, which also keeps total from
    // being a zero divisor in the progress figures.
    if (total == 0) return outcome;

    const double kernelBytes = GetKernelBytes();
    const double available = MemoryBudget::Available();
    const unsigned wanted = std::max(jobs, 1u);
    const unsigned allowed = MemoryBudget::Concurrent(wanted, kernelBytes, available);
    // There is no use for more threads than builds: 3 allowed builds and 2 tasks give 2 threads.
    // The message below compares allowed with wanted, so it speaks of memory and not of a short
    // task list.
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(allowed, total));
    if (allowed < wanted) {
        progress.Message("zansvm: running " + std::to_string(allowed) + (allowed == 1 ? " build" : " builds") +
                         " at a time rather than " +
                         std::to_string(wanted) + ": the kernel matrix of " +
                         std::to_string(fFolds.GetLargestTrainingSize()) + " training records takes " +
                         Mebibytes(kernelBytes) + " and " + Mebibytes(available) + " of memory are available");
    }

    // The finished flag tells a task that ran from one that no worker took, since both could hold
    // a default status and a score of 0.
    struct TaskResult {
        ZanSvm::ZanStatus status;
        double score = 0.0;
        bool finished = false;
    };
    std::vector<TaskResult> results(total);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    // Guards results, finished and running while workers exist. The task counter and the stop flag
    // are atomic and need no lock.
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t finished = 0;
    std::size_t running = 0;  // threads started and not yet done

    // Task t is fold t % k of point order[t / k]: points finish one after
    // another, so a cancelled run still has whole points to show. The
    // likely costliest points (large C and gamma, small epsilon) go first so
    // that no long build is left running alone at the end.
    std::vector<std::size_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Being stable, the sort keeps points with equal parameters in the caller's order. Sorting
    // indices leaves points untouched, so results can be mapped back to the positions the caller
    // knows.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const GridPoint& p = points[a];
        const GridPoint& q = points[b];
        if (p.c != q.c) return p.c > q.c;
        if (p.gamma != q.gamma) return p.gamma > q.gamma;
        return p.epsilon < q.epsilon;
    });
    const auto work = [&]() {
        CancelWatch::BlockSignals(true);  // signals go to the main thread
        for (;;) {
            if (stop.load()) break;
            // Each call hands out a different index, so no two workers share a task. The counter
            // may run past total, by at most one per worker, and the next line ends the worker
            // then.
            const std::size_t t = next.fetch_add(1);
            if (t >= total) break;
            double score = 0.0;
            ZanSvm::ZanStatus status;
            try {
                // With k = 5, task 12 is fold 12 % 5 = 2 of the point at order[12 / 5] = order[2].
                // An exception that left the thread's function would end the whole process through
                // std::terminate, hence the catch for everything.
                status = RunFold(base, points[order[t / k]], t % k, stop, score);
            } catch (...) {
                // Out of memory copying the fold, say: that point fails, the process goes on.
                status = ZanSvm::ZanStatus(ZanSvm::StatusCode::Exception, false);
            }
            std::lock_guard<std::mutex> lock(mutex);
            results[t].status = status;
            results[t].score = score;
            results[t].finished = true;
            ++finished;
            changed.notify_one();
        }
        std::lock_guard<std::mutex> lock(mutex);
        // Reached on both ways out of the loop. The waiting thread leaves its loop when this count
        // is 0, so each started worker must lower it exactly once.
        --running;
        changed.notify_one();
    };
    // Declared after the state that the workers capture by reference. Locals are destroyed in
    // reverse order, so joiner stops and joins the threads before the mutex and the results go
    // away.
    std::vector<std::thread> pool;
    // Whatever leaves this function, no thread is left running.
    struct Joiner {
        std::atomic<bool>& stop;
        std::vector<std::thread>& pool;
        ~Joiner() {
            // Set before joining so that the wait lasts until the running builds notice it, not
            // until all tasks are done. After a normal run the threads are already joined and
            // joinable() is false.
            stop.store(true);
            for (std::thread& t : pool) {
                if (t.joinable()) t.join();
            }
        }
    } joiner{stop, pool};
    for (unsigned i = 0; i < threads; ++i) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Counted before the thread exists. Otherwise a quick worker could lower the count
            // first and wrap the unsigned value. If the start fails, the count is taken back.
            ++running;
        }
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            // The system gives no more threads: go on with those it gave.
            std::lock_guard<std::mutex> lock(mutex);
            --running;
            break;
        }
    }
    if (pool.empty()) throw ToolError(ExitStatus::LibraryError, "cross-validation could start no thread");

    if (progress.GetMode() != ProgressPrinter::Mode::None) {
        progress.Message("zansvm: cross-validating " + std::to_string(points.size()) + " grid points x " +
                         std::to_string(k) + " folds = " + std::to_string(total) + " builds, " +
                         std::to_string(pool.size()) + " at a time");
    }
    const auto start = std::chrono::steady_clock::now();
    auto drawn = start;
    progress.Begin("cross-validating: 0 of " + std::to_string(total) + " builds");
    {
        std::unique_lock<std::mutex> lock(mutex);
        std::size_t shown = 0;
        std::size_t tenthsLogged = 0;
        while (running > 0) {
            // Releases the mutex while waiting. The time limit matters because a signal does not
            // wake the condition variable; without it a cancel would go unnoticed until the next
            // build ended.
            changed.wait_for(lock, std::chrono::milliseconds(100));
            if (CancelWatch::ReceivedSignal() != 0) stop.store(true);
            const auto now = std::chrono::steady_clock::now();
            // Redraw at the first result and then at most ten times a second.
            if (finished != shown && !stop.load() && (shown == 0 || now - drawn >= std::chrono::milliseconds(100))) {
                shown = finished;
                drawn = now;
                const double elapsed = std::chrono::duration<double>(now - start).count();
                // Assumes the remaining builds take as long as the average so far: 10 of 40 done
                // after 30 s leaves 30 / 10 * 30 = 90 s. The divisor is at least 1, because this
                // block is entered after a result has arrived.
                const double left = elapsed / static_cast<double>(shown) * static_cast<double>(total - shown);
                const std::string state = std::to_string(shown) + " of " + std::to_string(total) + " builds (" +
                                          std::to_string(100 * shown / total) + "%), about " + Duration(left) + " left";
                progress.Relabel("cross-validating: " + state);
                // A log gets a line at every tenth.
                if (progress.GetMode() == ProgressPrinter::Mode::Lines && 10 * shown / total > tenthsLogged &&
                    shown < total) {
                    // With 40 builds the first line comes at 4 done, as 10 * 4 / 40 = 1. A jump
                    // from 4 to 12 gives one line, not two. The last build is left to the closing
                    // message.
                    tenthsLogged = 10 * shown / total;
                    progress.Message("zansvm: cross-validated " + state);
                }
            }
        }
    }
    // After the joins the results are complete and can be read without the lock.
    for (std::thread& t : pool) t.join();

    for (std::size_t t = 0; t < total; ++t) {
        const TaskResult& r = results[t];
        // Tasks that were not run or were cancelled leave their fold marked as not done, so the
        // point is not complete. Failed builds do count as done.
        if (!r.finished || r.status.GetErrorCode() == ZanSvm::StatusCode::Cancelled) continue;
        ++outcome.buildsDone;
        PointScore& p = outcome.points[order[t / k]];
        const std::size_t fold = t % k;
        p.done[fold] = true;
        p.folds[fold] = r.score;
        // Tasks are visited in ascending order, so the failure kept is that of the lowest failed
        // fold, whichever build ended first.
        if (r.status.IsError() && !p.failed) {
            p.failed = true;
            p.failure = r.status;
            p.failedFold = fold;
        }
    }
    // The signal is read again because it may have arrived after the last poll in the loop.
    outcome.cancelled = stop.load() || CancelWatch::ReceivedSignal() != 0;
    progress.End("cross-validated: " + std::to_string(outcome.buildsDone) + " of " + std::to_string(total) +
                 " builds");
    progress.Finish();
    return outcome;
}

// A failure takes precedence over the mean, because the failed fold's stored score is just the
// initial 0. Folds are numbered from 0 inside and from 1 in the text.
std::string CrossValidation::ScoreText(const PointScore& score) const {
    if (score.failed) {
        return "failed: the build of fold " + std::to_string(score.failedFold + 1) + " ended with " +
               StatusText::Describe(score.failure);
    }
    return std::string(fRegression ? "RMSE " : "accuracy ") + NumberText::Fixed(score.Mean(), 4) + " (std dev " +
           NumberText::Fixed(score.StdDev(), 4) + ")";
}

// The seed is printed as given, so pass the one the constructor received.
std::string CrossValidation::Describe(std::uint64_t seed) const {
    return std::to_string(fFolds.GetNumOfFolds()) + " folds of " + std::to_string(fRecords.size()) + " records" +
           (fRegression ? "" : ", stratified by " + fTypes.GetTarget().name) + ", seed " + std::to_string(seed);
}

// hardware_concurrency may return 0 when the number is unknown.
unsigned CrossValidation::Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// Returns false when the run was cancelled and then leaves line unchanged. A build that failed
// still returns true, with the failure worded in line.
bool CrossValidation::ScoreSettings(const std::string& foldsText, const std::string& seedText,
                                    const SVMSettings& settings, const ColumnTypes& types, BuildRecords& training,
                                    ProgressPrinter& progress, std::string& line) {
    const bool regression = settings.GetModelType() == SVMConst::EpsilonSVR;
    // Two is the smallest useful number: with a single fold nothing would remain to train on.
    const int folds = IntegerOption::Parse("--cv", foldsText, 2, INT_MAX);
    const int seed = IntegerOption::Parse("--seed", seedText, 0, INT_MAX);
    // Regression is exempt, because RunFold turns the option off for it anyway.
    if (!regression && !settings.IsAppendProbability()) {
        throw ToolError::Input("--cv: a classifier built with --no-probability cannot score its folds; drop one of them");
    }
    const CrossValidation cv(types, UsableRecords(training), static_cast<std::size_t>(folds),
                             static_cast<std::uint64_t>(seed), regression, "--cv");
    const GridPoint point{settings.GetC(), settings.GetGamma(), settings.GetEpsilon()};
    const Outcome outcome = cv.Run(settings, {point}, Cores(), progress);
    if (outcome.cancelled) return false;
    line = "Cross-validation: " + cv.ScoreText(outcome.points[0]) + " over " + cv.Describe(static_cast<std::uint64_t>(seed));
    return true;
}
