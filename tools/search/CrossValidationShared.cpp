// CrossValidation on one kernel matrix per gamma, through the library's
// CrossValidate: the kernel matrix depends on neither C, epsilon nor the
// fold, so every one of them is a sub-problem solved on the same matrix.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "driver/SVMExtras.h"
#include "interface/RecordSource.h"
#include "interface/ProgressListener.h"
#include "interface/ProgressReport.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "interface/ZanQueryCancel.h"
#include "tools/runtime/CancelWatch.h"
#include "tools/runtime/MemoryBudget.h"
#include "tools/runtime/ProgressPrinter.h"
#include "tools/runtime/ToolError.h"
#include "tools/search/BuildsProgress.h"
#include "tools/search/CrossValidation.h"
#include "tools/search/Metrics.h"
#include "tools/search/TaskPool.h"

namespace {

// The cancel object of one gamma's cross-validation: the pool's stop flag.
class StopCancel : public ZanQueryCancel {
public:
    explicit StopCancel(const std::atomic<bool>& stop) : fStop(stop) {}
    bool IsCancelled() override { return fStop.load(std::memory_order_relaxed); }

private:
    const std::atomic<bool>& fStop;
};

// Counts the fold solves the library reports (stage 4 classifier, 5 regressor).
class SolveCounter : public ProgressListener {
public:
    explicit SolveCounter(std::atomic<std::size_t>& solved) : fSolved(solved) {}
    void Report(ProgressReport* report) override {
        const int stage = report->GetIntValue("BuildStage");
        if (stage == 4 || stage == 5) fSolved.fetch_add(1, std::memory_order_relaxed);
    }

private:
    std::atomic<std::size_t>& fSolved;
};

// Column reads per variable before a solve makes its pair copy. On the
// well-separated 5000-row grid no solve reaches 3 l (most take a few
// thousand steps), so none pays for 128 MB of fresh memory per job and its
// copying; on the noisy grids the first long solves of C 8 and 32 do, and
// every later solve uses its copy from the start.
constexpr double kPairCopyDelay = 3.0;

// Below this many training rows a fold solve takes tens to hundreds of
// microseconds, no more than a thread waiting for a slot and being woken
// costs: on scikit-learn's iris grid (3 gammas, 4 jobs) a gamma's 20 solves
// took 2.4 ms on 4 threads of their own, 12 threads sharing 4 slots, and
// 0.8 ms on one. The gammas then share the jobs out (SmallSetThreads).
constexpr double kSmallTrainingSet = 1000.0;

// Each gamma's threads for a small set: as many in all as there are jobs
// (so that no thread waits for a slot), at least one each, the remainder to
// the largest gammas, whose solves tend to run longest.
void SmallSetThreads(std::vector<unsigned>& threads, const std::vector<double>& gammas, unsigned jobs) {
    const std::size_t g = gammas.size();
    if (g == 0) return;
    const unsigned each = g >= jobs ? 1u : jobs / static_cast<unsigned>(g);
    const std::size_t rest = g >= jobs ? 0u : jobs % g;
    std::vector<std::size_t> order(g);
    for (std::size_t i = 0; i < g; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return gammas[a] > gammas[b]; });
    threads.assign(g, each);
    for (std::size_t i = 0; i < rest; ++i) ++threads[order[i]];
}

// The records as a source without copying them: every gamma reads the same ones.
class RecordsView : public RecordSource {
public:
    explicit RecordsView(const std::vector<ZanCommon::Record>& records) : fRecords(records) {}
    bool HasNextRecord() override { return fNext < fRecords.size(); }
    const ZanCommon::Record* GetNextRecord() override {
        return fNext < fRecords.size() ? &fRecords[fNext++] : nullptr;
    }

private:
    const std::vector<ZanCommon::Record>& fRecords;
    std::size_t fNext = 0;
};

std::size_t IndexOf(const std::vector<double>& values, double value) {
    return static_cast<std::size_t>(std::find(values.begin(), values.end(), value) - values.begin());
}

}  // namespace

// One gamma's points and what the library made of them.
struct CrossValidation::GammaRun {
    double gamma = 0.0;
    std::vector<std::size_t> points;  // indexes into the grid
    std::vector<double> cs;           // the distinct values of the points, C descending
    std::vector<double> epsilons;
    ZanSvm::ZanStatus status;
    SVMCrossValidationResult result;
    bool finished = false;
    bool square = false;  // the matrix made square
    std::size_t pairCopyBytes = 0;
    int rank = 0;  // the gammas' solves run one gamma after another
};

bool CrossValidation::SharedMatrixFits(double available) const {
    const double n = static_cast<double>(fRecords.size());
    return !(available >= 0.0) || 8.0 * n * (n + 1.0) / 2.0 <= available;
}

void CrossValidation::SolveGamma(const SVMSettings& base, const std::vector<GridPoint>& points, unsigned threads,
                                 SVMTaskSlots& slots, const std::atomic<bool>& stop, std::atomic<std::size_t>& solved,
                                 GammaRun& run) const {
    SVMSettings settings(base);
    settings.SetGamma(run.gamma);
    StopCancel cancel(stop);
    SolveCounter counter(solved);
    settings.SetCancelPointer(&cancel);
    settings.SetProgressListener(&counter);
    for (const std::size_t p : run.points) {
        if (IndexOf(run.cs, points[p].c) == run.cs.size()) run.cs.push_back(points[p].c);
        if (IndexOf(run.epsilons, points[p].epsilon) == run.epsilons.size()) run.epsilons.push_back(points[p].epsilon);
    }
    // The solves of large C take longest: started first, none is left running alone at the end.
    std::sort(run.cs.begin(), run.cs.end(), [](double a, double b) { return a > b; });
    RecordsView source(fRecords);
    const ZanVarList vars = fTypes.MakeVarList();
    // The calibration folds take no part: no probabilities are fitted.
    SVMBuildExtras extras;
    extras.classWeights = fExtras.classWeights;
    SVMCrossValidationOptions options;
    options.threads = static_cast<int>(threads);
    options.squareMatrix = run.square;
    options.pairCopyBytes = run.pairCopyBytes;
    options.pairCopyDelay = kPairCopyDelay;
    options.slots = &slots;
    options.warmStart = fWarmStart;
    options.rank = run.rank;
    run.status = CrossValidate(settings, vars, &source, static_cast<int>(fFolds.GetNumOfFolds()), fSeed, run.cs,
                               fRegression ? run.epsilons : std::vector<double>(), extras, &run.result, options);
    // The library deals its folds as Folds does; should they ever differ, the points go to separate builds.
    const std::vector<std::size_t>& foldOf = fFolds.GetFoldOf();
    bool same = !run.status.IsError() && run.result.foldOfRecord.size() == foldOf.size();
    for (std::size_t r = 0; same && r < foldOf.size(); ++r) {
        same = run.result.foldOfRecord[r] == static_cast<int>(foldOf[r]);
    }
    if (!run.status.IsError() && !same) run.status = ZanSvm::ZanStatus(ZanSvm::StatusCode::Exception, false);
}

void CrossValidation::StoreGamma(const std::vector<GridPoint>& points, const GammaRun& run, Outcome& outcome) const {
    const std::size_t k = fFolds.GetNumOfFolds();
    const bool cancelled = run.status.GetErrorCode() == ZanSvm::StatusCode::Cancelled;
    if (!run.finished || cancelled) return;
    const std::vector<std::size_t>& foldOf = fFolds.GetFoldOf();
    const int target = static_cast<int>(fTypes.GetTargetPosition());
    for (const std::size_t p : run.points) {
        PointScore& score = outcome.points[p];
        if (run.status.IsError()) {
            score.failed = true;
            score.failure = run.status;
            continue;
        }
        const std::size_t g = IndexOf(run.cs, points[p].c) * run.epsilons.size() +
                              (fRegression ? IndexOf(run.epsilons, points[p].epsilon) : 0u);
        const std::vector<double>& predicted = run.result.outOfFold[g];
        // Each fold's records in record order, as a separate build of the fold predicts them.
        std::vector<FoldPredictions> byFold(k);
        for (std::size_t r = 0; r < fRecords.size(); ++r) {
            FoldPredictions& fold = byFold[foldOf[r]];
            if (fRegression) {
                fold.actualValues.push_back(fRecords[r][target]);
                fold.predictedValues.push_back(predicted[r]);
            } else {
                fold.actualClasses.push_back(fClasses[r]);
                fold.predictedClasses.push_back(static_cast<int>(predicted[r]));
            }
        }
        for (std::size_t f = 0; f < k; ++f) {
            score.folds[f] = fMetric.Compute(byFold[f], fTypes.GetTarget().categories.size());
            score.done[f] = true;
        }
        outcome.buildsDone += k;
    }
}

CrossValidation::Outcome CrossValidation::RunShared(const SVMSettings& base, const std::vector<GridPoint>& points,
                                                    unsigned jobs, ProgressPrinter& progress,
                                                    double available) const {
    const std::size_t k = fFolds.GetNumOfFolds();
    Outcome outcome;
    outcome.buildsTotal = points.size() * k;
    outcome.points.assign(points.size(), PointScore());
    for (PointScore& p : outcome.points) {
        p.folds.assign(k, 0.0);
        p.done.assign(k, false);
    }
    std::vector<GammaRun> runs;
    for (std::size_t p = 0; p < points.size(); ++p) {
        auto same = [&](const GammaRun& run) { return run.gamma == points[p].gamma; };
        auto it = std::find_if(runs.begin(), runs.end(), same);
        if (it == runs.end()) {
            it = runs.insert(runs.end(), GammaRun());
            it->gamma = points[p].gamma;
        }
        it->points.push_back(p);
    }
    if (runs.empty()) return outcome;
    // As many gammas at once as there are jobs and their matrices fit in
    // memory, their fold tasks sharing the jobs' slots: a gamma's matrix is
    // computed while another's solves run, and no job idles while a task waits.
    const double n = static_cast<double>(fRecords.size());
    const double packed = 8.0 * n * (n + 1.0) / 2.0;
    const unsigned wanted = std::max(jobs, 1u);
    const std::size_t busy = std::min<std::size_t>(runs.size(), wanted);
    const auto matrices = static_cast<unsigned>(
        std::min<std::size_t>(busy, MemoryBudget::Concurrent(static_cast<unsigned>(busy), packed, available)));
    if (matrices < busy) {
        progress.Message("zansvm: computing " + std::to_string(matrices) + " kernel matrices at a time rather than " +
                         std::to_string(busy) + ": no more matrices of " + std::to_string(fRecords.size()) +
                         " records fit in the available memory");
    }
    // Copies that only speed the solves up, in what memory is left: a
    // two-class fold problem's copy per job (8 m^2 for the m rows of the
    // largest training set), and a square matrix per gamma (8 n^2, made in
    // the packed matrix's room: 8 n^2 - packed more).
    const double left = available - matrices * packed;
    const double m = static_cast<double>(fFolds.GetLargestTrainingSize());
    const bool known = available >= 0.0;
    const bool twoClasses = !fRegression && fTypes.GetTarget().categories.size() == 2;
    const std::size_t pairCopy =
        twoClasses && (!known || wanted * 8.0 * m * m <= left) ? static_cast<std::size_t>(8.0 * m * m) : 0u;
    const bool square =
        (!known || matrices * (8.0 * n * n - packed) + (pairCopy > 0 ? wanted * 8.0 * m * m : 0.0) <= left);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        runs[r].square = square;
        runs[r].pairCopyBytes = pairCopy;
        runs[r].rank = static_cast<int>(r);
    }
    std::vector<unsigned> threadsOf(runs.size(), wanted);
    if (m < kSmallTrainingSet) {
        std::vector<double> gammas;
        for (const GammaRun& run : runs) gammas.push_back(run.gamma);
        SmallSetThreads(threadsOf, gammas, wanted);
    }
    SVMTaskSlots slots(static_cast<int>(wanted));

    std::atomic<std::size_t> solved{0};
    TaskPool pool(runs.size(), [&](std::size_t t, const std::atomic<bool>& stop) {
        try {
            SolveGamma(base, points, threadsOf[t], slots, stop, solved, runs[t]);
        } catch (...) {
            runs[t].status = ZanSvm::ZanStatus(ZanSvm::StatusCode::Exception, false);
        }
        runs[t].finished = true;
    });
    const std::size_t started = pool.Start(matrices);
    if (started == 0) throw ToolError(ExitStatus::LibraryError, "cross-validation could start no thread");
    if (progress.GetMode() != ProgressPrinter::Mode::None) {
        progress.Message("zansvm: cross-validating " + std::to_string(points.size()) + " grid points x " +
                         std::to_string(k) + " folds = " + std::to_string(outcome.buildsTotal) + " builds on " +
                         std::to_string(runs.size()) + (runs.size() == 1 ? " kernel matrix" : " kernel matrices") +
                         ", " + std::to_string(started) + " at a time on " + std::to_string(wanted) +
                         (wanted == 1 ? " thread" : " threads"));
    }
    BuildsProgress shown(outcome.buildsTotal, progress);
    pool.Wait([&](std::size_t) {
        if (CancelWatch::ReceivedSignal() != 0) pool.Stop();
        shown.Update(std::min(solved.load(), outcome.buildsTotal), pool.IsStopped());
    });
    for (const GammaRun& run : runs) StoreGamma(points, run, outcome);
    outcome.cancelled = pool.IsStopped() || CancelWatch::ReceivedSignal() != 0;
    progress.End("cross-validated: " + std::to_string(outcome.buildsDone) + " of " +
                 std::to_string(outcome.buildsTotal) + " builds");
    progress.Finish();
    return outcome;
}

void CrossValidation::RetryByBuilds(const SVMSettings& base, const std::vector<GridPoint>& points, unsigned jobs,
                                    ProgressPrinter& progress, Outcome& outcome) const {
    if (outcome.cancelled) return;
    std::vector<std::size_t> failed;
    for (std::size_t p = 0; p < points.size(); ++p) {
        if (outcome.points[p].failed) failed.push_back(p);
    }
    if (failed.empty()) return;
    std::vector<GridPoint> subset;
    for (const std::size_t p : failed) subset.push_back(points[p]);
    const Outcome retried = RunBuilds(base, subset, jobs, progress);
    for (std::size_t i = 0; i < failed.size(); ++i) outcome.points[failed[i]] = retried.points[i];
    outcome.buildsDone += retried.buildsDone;
    outcome.cancelled = retried.cancelled;
}
