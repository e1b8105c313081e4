#include "driver/SVMExtras.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <mutex>
#include <map>
#include <stdexcept>
#include <thread>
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
#include "interface/CancelHook.h"
#include "interface/StatusCodes.h"
#include "interface/WorkPoller.h"
#include "interface/ZanQueryCancel.h"
#include "kernel/SVMKernelMatrix.h"
#include "model/SVMModelInfo.h"
#include "regressor/SVMEpsRegressor.h"
#include "regressor/SVMRegressorFolds.h"
#include "solver/SVMQPProblem.h"
#include "solver/SVMVariableMatrix.h"

using ZanSvm::ZanStatus;
namespace Code = ZanSvm::StatusCode;

namespace {

ZanStatus Error(long code) { return ZanStatus(code, false); }

}  // namespace

// The extras are passed on only when the interface is backed by SVMAlgorithm; another
// implementation gets UnusableSettings.
ZanStatus SetBuildExtras(ISVMAlgorithm& algorithm, const SVMBuildExtras& extras) {
    auto* concrete = dynamic_cast<SVMAlgorithm*>(&algorithm);
    if (concrete == nullptr) return Error(Code::UnusableSettings);
    return concrete->SetBuildExtras(extras);
}

// Gives each class the weight n / (K * count), so that every non-empty class carries the same
// total weight. Counts {30, 10} give 40 / 60 = 0.67 and 40 / 20 = 2, and both classes then total
// 20. An empty class gets 1 in place of a division by zero but still counts in K. An empty list
// gives an empty result.
std::vector<double> BalancedClassWeights(const std::vector<std::size_t>& recordsPerClass) {
    double n = 0.0;
    for (const std::size_t c : recordsPerClass) n += static_cast<double>(c);
    const double K = static_cast<double>(recordsPerClass.size());
    std::vector<double> weights;
    weights.reserve(recordsPerClass.size());
    for (const std::size_t c : recordsPerClass) weights.push_back(c == 0 ? 1.0 : n / (K * static_cast<double>(c)));
    return weights;
}

// The pointers are borrowed: the built algorithm has to outlive the scorer. Classifier and
// regressor both stay null when there is nothing to score with, and GetStatus reads that as
// NoModel.
struct SVMDecisionScorer::State {
    SVMAlgorithm* algorithm = nullptr;
    SVMCClassifier* classifier = nullptr;
    SVMEpsRegressor* regressor = nullptr;
    int numClasses = 0;
    int numPairs = 0;
    // Kept between records: after the first, preparing and scoring reuse
    // their storage.
    SVMDataRow row;
    // One decision value per class pair, refilled for each record.
    std::vector<double> values;
    std::vector<int> votes;  // when the caller wants the winner only
};

// Reports no failure itself: on an unusable algorithm it returns early with the modeler pointers
// null, so callers learn of it from GetStatus or from the first scoring call.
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
        // Sized once to one count per class, so Decide can hand it to VoteWinner when the caller
        // brings no votes buffer.
        state->votes.resize(K);
    }
    // Only capacity is reserved here. The row keeps indices and values apart, and neither is
    // expected to need more entries than the training set has columns.
    const int columns = state->algorithm->GetTrainingSet().GetNumOfColumns();
    if (columns > 0) {
        state->row.indices.reserve(static_cast<std::size_t>(columns));
        state->row.values.reserve(static_cast<std::size_t>(columns));
    }
}

SVMDecisionScorer::~SVMDecisionScorer() = default;

// A classifier with fewer than two classes has no pair to decide between, so it is treated like a
// missing model.
ZanStatus SVMDecisionScorer::GetStatus() const {
    if (state->classifier == nullptr && state->regressor == nullptr) return Error(Code::NoModel);
    if (state->classifier != nullptr && state->numClasses < 2) return Error(Code::NoModel);
    return ZanStatus();
}

bool SVMDecisionScorer::IsClassifier() const { return state->classifier != nullptr; }

int SVMDecisionScorer::GetNumClasses() const { return state->numClasses; }

int SVMDecisionScorer::GetNumPairs() const { return state->numPairs; }

// Outputs may each be null; pairValues needs room for GetNumPairs() values and votes for
// GetNumClasses() counts. Although const, the method overwrites the row and buffers in the shared
// state, so one scorer serves one call at a time.
ZanStatus SVMDecisionScorer::Decide(const ZanCommon::Record& record, double* pairValues, int* votes,
                                    int* winner) const {
    const ZanStatus usable = GetStatus();
    if (usable.IsError()) return usable;
    // The algorithm object may have failed or been cancelled since.
    const ZanStatus scorable = state->algorithm->GetScoringStatus();
    if (scorable.IsError()) return scorable;
    // A regression model has no pairs to vote with; Predict is its counterpart and refuses
    // classifiers in the same way.
    if (state->classifier == nullptr) return Error(Code::UnusableRecord);
    if (!state->algorithm->PrepareRecord(record, state->row)) return Error(Code::UnusableRecord);

    // The decision values Score couples, from the same support rows and kernels.
    std::vector<double>& values = state->values;
    state->classifier->DecisionValues(state->row, values);
    const std::uint32_t K = static_cast<std::uint32_t>(state->numClasses);
    const std::uint32_t P = static_cast<std::uint32_t>(state->numPairs);
    // The loops below and VoteWinner index by the pair count taken at construction, so a different
    // number of values must stop here.
    if (values.size() != P) return Error(Code::NoModel);
    // As in Score: a value the kernel overflowed to is no result.
    for (std::uint32_t p = 0; p < P; ++p) {
        if (!std::isfinite(values[p])) return Error(Code::UnusableRecord);
    }
    // Copied out after every value has passed the finite check, so a refused record leaves the
    // caller's array untouched.
    if (pairValues != nullptr) {
        for (std::uint32_t p = 0; p < P; ++p) pairValues[p] = values[p];
    }
    // Callers that want the pair values alone skip the voting.
    if (votes == nullptr && winner == nullptr) return ZanStatus();
    // VoteWinner needs somewhere to count even when only the winner is wanted, hence the fallback
    // to the kept buffer.
    int* count = votes != nullptr ? votes : state->votes.data();
    const std::uint32_t best = VoteWinner(values.data(), K, count);
    if (winner != nullptr) *winner = static_cast<int>(best);
    return ZanStatus();
}

// Regression counterpart of Decide, with the same order of checks and the same reused row. A null
// value pointer is answered with UnusableRecord, and the output is written only once the mean is
// known to be finite.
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

// Reads the two stored sigmoid parameters of one class pair. It needs a classifier that has
// probabilities and a pair index from 0 to numPairs - 1; either output pointer may be null if not
// wanted.
ZanStatus SVMDecisionScorer::GetPairSigmoid(int pair, double* A, double* B) const {
    const ZanStatus usable = GetStatus();
    if (usable.IsError()) return usable;
    if (state->classifier == nullptr || !state->classifier->HasProbabilities()) return Error(Code::NoModel);
    if (pair < 0 || pair >= state->numPairs) return Error(Code::UnusableRecord);
    const SVMModelInfo* info = state->classifier->GetModelInfo();
    if (A != nullptr) *A = info->GetParamA(static_cast<unsigned>(pair));
    if (B != nullptr) *B = info->GetParamB(static_cast<unsigned>(pair));
    return ZanStatus();
}

struct SVMTaskSlots::State {
    std::mutex mutex;
    std::vector<bool> busy;
    // The pair copies and the fold each is given to.
    struct Copy {
        std::unique_ptr<SVMVariableMatrix> copy;
        std::uint64_t matrix = 0;
        int fold = -1;
        int users = 0;
        std::uint64_t lastUse = 0;
    };
    std::vector<Copy> copies;
    std::uint64_t uses = 0;
    // The waiting tasks by priority, each woken on its own: waking them all
    // at every release cost the short tasks of small sets several times
    // their own processor time in futex traffic.
    std::multimap<double, std::condition_variable*> waiting;

    // With the lock held: the task a free slot goes to, the one of the
    // largest priority that has waited longest (equal keys keep their order
    // of insertion).
    std::multimap<double, std::condition_variable*>::iterator Next() {
        return waiting.lower_bound(waiting.rbegin()->first);
    }
    // With the lock held: the waiting task a free slot now goes to is told.
    void WakeNext() {
        if (waiting.empty() || std::find(busy.begin(), busy.end(), false) == busy.end()) return;
        Next()->second->notify_one();
    }
};

SVMTaskSlots::SVMTaskSlots(int count) : state(std::make_unique<State>()) {
    // A count of zero or below still gives one slot, as Acquire could otherwise never succeed.
    const std::size_t n = count > 1 ? static_cast<std::size_t>(count) : 1u;
    state->busy.assign(n, false);
    state->copies.resize(n);
}

SVMTaskSlots::~SVMTaskSlots() = default;

int SVMTaskSlots::Acquire(double priority, ZanQueryCancel* cancel) {
    std::unique_lock<std::mutex> lock(state->mutex);
    std::condition_variable wake;
    const auto mine = state->waiting.emplace(priority, &wake);
    while (true) {
        const auto free = std::find(state->busy.begin(), state->busy.end(), false);
        if (free != state->busy.end() && state->Next() == mine) {
            *free = true;
            state->waiting.erase(mine);
            state->WakeNext();
            return static_cast<int>(free - state->busy.begin());
        }
        if (cancel != nullptr && cancel->IsCancelled()) {
            state->waiting.erase(mine);
            state->WakeNext();
            return -1;
        }
        // Woken when a slot is ours to take; the timeout polls the cancel object.
        wake.wait_for(lock, std::chrono::milliseconds(10));
    }
}

// Marks the slot free but leaves its copy in place for reuse. An index out of range, such as the
// -1 of a cancelled Acquire, changes nothing.
void SVMTaskSlots::Release(int slot) {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (slot >= 0 && static_cast<std::size_t>(slot) < state->busy.size()) {
        state->busy[static_cast<std::size_t>(slot)] = false;
    }
    state->WakeNext();
}

SVMVariableMatrix* SVMTaskSlots::ShareCopy(std::uint64_t matrix, int fold, std::size_t bytes) {
    std::lock_guard<std::mutex> lock(state->mutex);
    State::Copy* unused = nullptr;
    for (State::Copy& c : state->copies) {
        if (c.copy && c.matrix == matrix && c.fold == fold) {
            ++c.users;
            c.lastUse = ++state->uses;
            return c.copy.get();
        }
        // A copy made already before an empty place: fresh memory costs
        // more than making the values again in memory already touched.
        const bool better = unused == nullptr || (c.copy && !unused->copy) ||
                            (!c.copy == !unused->copy && c.lastUse < unused->lastUse);
        if (c.users == 0 && better) unused = &c;
    }
    // Each running task holds at most one: with no more tasks than slots, one is free.
    if (unused == nullptr) return nullptr;
    if (!unused->copy) unused->copy = std::make_unique<SVMVariableMatrix>(bytes);
    unused->copy->UseMatrix(matrix);
    unused->matrix = matrix;
    unused->fold = fold;
    unused->users = 1;
    unused->lastUse = ++state->uses;
    return unused->copy.get();
}

void SVMTaskSlots::ReturnCopy(SVMVariableMatrix* copy) {
    std::lock_guard<std::mutex> lock(state->mutex);
    for (State::Copy& c : state->copies) {
        if (copy != nullptr && c.copy.get() == copy && c.users > 0) --c.users;
    }
}

namespace {

// Ids start at 1 and are shared by the whole process. Slots may outlive one cross-validation, and
// a fresh id lets a kept copy be told apart from one made for an earlier matrix.
std::uint64_t NextMatrixId() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// Holds a slot while it lives.
class SlotHold {
public:
    // The wait happens in the constructor and can end with -1, so users check Get() before they
    // rely on the slot.
    SlotHold(SVMTaskSlots& slots_, double priority, ZanQueryCancel* cancel)
        : slots(slots_), slot(slots_.Acquire(priority, cancel)) {}
    ~SlotHold() {
        if (slot >= 0) slots.Release(slot);
    }
    // Two holders of one index would release it twice and could free it under a later task.
    SlotHold(const SlotHold&) = delete;
    SlotHold& operator=(const SlotHold&) = delete;
    int Get() const { return slot; }

private:
    SVMTaskSlots& slots;
    int slot;
};

// Passes a host's records through to the data set and notes which of them
// became rows: a record became one when the row count grew before the next
// record was fetched.
class RecordTracker : public RecordSource {
public:
    // The data set must be the one that reads from this tracker, since its growing row count is
    // the only sign that a record was accepted.
    RecordTracker(RecordSource* source_, const SVMDataSet& data_) : source(source_), data(data_) {}
    bool HasNextRecord() override { return source->HasNextRecord(); }
    const ZanCommon::Record* GetNextRecord() override {
        // Has to come before the count goes up: at this point fetched - 1 is still the index of
        // the previous record.
        Settle();
        ++fetched;
        return source->GetNextRecord();
    }
    // After the read: settles the last record.
    void Settle() {
        // If records 0, 1 and 2 are fetched and record 1 is turned down, the row count goes 1, 1,
        // 2 and the list becomes {0, 2}. Calling it again without new rows adds nothing. It relies
        // on a record giving at most one row.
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

// What every fold solve of one cross-validation reads, and the result it
// writes: each task writes its own fold score and its own fold's records.
struct CrossValidationJob {
    const SVMSettings* settings;
    SVMKernelMatrix* matrix;
    SVMDataSet* data;
    bool classifier;
    std::uint32_t numOfClasses;
    int folds;
    const std::vector<int>* foldOfRow;
    const std::vector<long long>* group;
    const std::vector<std::size_t>* recordOfRow;
    const std::vector<std::size_t>* rowsOfFold;
    const std::vector<double>* cValues;
    const std::vector<double>* epsilons;
    const SVMBuildExtras* extras;
    SVMCrossValidationResult* out;
    // The matrix made square (row stride n), or null.
    const double* square;
    // Tasks are chains of one fold's C values, ascending (cOrder), each
    // started from the last; otherwise one fold of one grid point each.
    bool warmStart;
    std::vector<std::size_t> cOrder;
    std::size_t pairCopyBytes;
    double pairCopyDelay;
    SVMTaskSlots* slots;
    std::uint64_t matrixId;  // of this call's matrix, for the slots' copies
    int rank;
    // Set once a solve has read enough columns to make its copy: the
    // later solves make theirs from their start.
    mutable std::atomic<bool> longSolves{false};

    // The claim to a free slot of the task at `position` in the order of
    // the tasks (TaskOrder): the call's rank, then the position.
    double Priority(std::size_t position) const {
        return -static_cast<double>(rank) * 4294967296.0 - static_cast<double>(position);
    }

    // Holds for both task layouts, since the fold is the fastest-running part in each.
    int FoldOf(std::size_t task) const { return static_cast<int>(task % static_cast<std::size_t>(folds)); }

    // Fold by fold, and within a fold the largest C first (the solves that
    // take longest), so that the tasks running at once share the fold's
    // pair copy; with warm starts task order (each task is a fold's chain).
    std::vector<std::size_t> TaskOrder() const {
        const std::size_t tasks = NumOfTasks();
        std::vector<std::size_t> order(tasks);
        for (std::size_t t = 0; t < tasks; ++t) order[t] = t;
        if (warmStart) return order;
        const std::size_t per = static_cast<std::size_t>(folds) * epsilons->size();
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (FoldOf(a) != FoldOf(b)) return FoldOf(a) < FoldOf(b);
            return (*cValues)[a / per] > (*cValues)[b / per];
        });
        return order;
    }

    // With 3 C values, 2 epsilons and 5 folds there are 30 separate tasks, or 10 chains of 3
    // solves each.
    std::size_t NumOfTasks() const {
        const std::size_t chains = epsilons->size() * static_cast<std::size_t>(folds);
        return warmStart ? chains : chains * cValues->size();
    }
};

// One solver of fold tasks with its own settings (the task's C and epsilon,
// the given cancel object), modeler, problem view and buffers; the kernel
// matrix and the data are shared read-only.
class FoldWorker {
public:
    // The problem view, and below it the classifier, are given the address of this worker's own
    // settings. The settings member therefore has to be declared before the problem, and the
    // worker must stay where it was built.
    FoldWorker(const CrossValidationJob& job_, ZanQueryCancel* cancel)
        : job(job_),
          settings(*job_.settings),
          problem(job_.data, &settings, job_.matrix),
          poller(cancel) {
        // The copied settings still carry the host's cancel object; on a worker thread it has to
        // be replaced by the shared flag.
        settings.SetCancelPointer(cancel);
        if (job.square != nullptr) problem.SetSquareValues(job.square, job.data->GetNumOfRows());
        if (job.classifier) {
            classifier = std::make_unique<SVMCClassifier>(&settings, job.matrix, job.data, job.data);
            // Of the extras only the class weights are passed on; the rest keep their defaults in
            // the fold solves.
            SVMBuildExtras weights;
            weights.classWeights = job.extras->classWeights;
            classifier->SetBuildExtras(weights);
            values.resize(SVMModelInfo::NumOfPairs(job.numOfClasses));
            votes.resize(job.numOfClasses);
        }
    }

    // Without warm starts task t is grid point t / folds, fold t % folds;
    // with them, epsilon t / folds and fold t % folds for every C in turn.
    // solved() follows each solve and scoring; false stops the task as cancelled.
    template <class Solved>
    ZanStatus Run(std::size_t task, Solved solved, SVMVariableMatrix* pairCopy) {
        copy = pairCopy;
        const std::size_t folds = static_cast<std::size_t>(job.folds);
        const int fold = static_cast<int>(task % folds);
        const std::size_t E = job.epsilons->size();
        if (!job.warmStart) {
            // A null lastC means a cold start, and no multipliers are handed in or kept.
            const ZanStatus status = Solve(task / folds, fold, nullptr);
            if (status.IsError()) return status;
            return solved() ? ZanStatus() : Error(Code::Cancelled);
        }
        // In a chain the C index is not part of the task number, so the quotient is the epsilon
        // index alone.
        const std::size_t e = task / folds;
        // The multipliers left over belong to another fold or epsilon, so each chain begins cold.
        warmPairs.clear();
        warmAlpha.clear();
        double lastC = 0.0;
        for (const std::size_t c : job.cOrder) {
            const double C = (*job.cValues)[c];
            // Rebuilds the grid index that results are stored under: with 2 epsilons, C index 1
            // and epsilon index 1 give point 3, whatever order the chain visits.
            const ZanStatus status = Solve(c * E + e, fold, &lastC);
            if (status.IsError()) return status;
            if (!solved()) return Error(Code::Cancelled);
            lastC = C;
        }
        return ZanStatus();
    }

private:
    // Grid point g on one fold; lastC, when given, is the C of the fold's
    // previous solve to start from (0 for none).
    ZanStatus Solve(std::size_t g, int fold, const double* lastC) {
        const std::size_t E = job.epsilons->size();
        const double C = (*job.cValues)[g / E];
        settings.SetC(C);
        settings.SetEpsilon((*job.epsilons)[g % E]);
        const double scale = lastC != nullptr && *lastC > 0.0 ? C / *lastC : 1.0;
        const std::vector<int>& foldOfRow = *job.foldOfRow;
        const std::vector<std::size_t>& recordOfRow = *job.recordOfRow;
        std::vector<double>& outOfFold = job.out->outOfFold[g];
        double score = 0.0;
        if (job.classifier) {
            const bool longSolves = job.longSolves.load(std::memory_order_relaxed);
            const ZanStatus status = SolveClassifierFold(*classifier, problem, job.numOfClasses, foldOfRow, fold,
                                                         pairs, lastC != nullptr ? &warmPairs : nullptr, scale,
                                                         copy, longSolves ? 0.0 : job.pairCopyDelay);
            if (copy != nullptr && !longSolves && problem.HasVariableValues()) {
                job.longSolves.store(true, std::memory_order_relaxed);
            }
            if (status.IsError()) return status;
            std::size_t hits = 0;
            HeldOutRows(fold);
            constexpr std::size_t B = SVMFoldFunction::kRowsAtOnce;
            batch.resize(pairs.size() * B);
            for (std::size_t b = 0; b < heldOut.size(); b += B) {
                const std::size_t count = std::min(B, heldOut.size() - b);
                for (std::size_t p = 0; p < pairs.size(); ++p) Values(pairs[p], b, count, &batch[p * B]);
                for (std::size_t k = 0; k < count; ++k) {
                    const std::size_t r = heldOut[b + k];
                    std::uint64_t work = 0;
                    for (std::size_t p = 0; p < pairs.size(); ++p) {
                        values[p] = batch[p * B + k];
                        work += pairs[p].Cost();
                    }
                    const std::uint32_t winner = VoteWinner(values.data(), job.numOfClasses, votes.data());
                    if (static_cast<long long>(winner) == (*job.group)[r]) ++hits;
                    outOfFold[recordOfRow[r]] = static_cast<double>(winner);
                    if (poller.Done(work)) return Error(Code::Cancelled);
                }
            }
            score = static_cast<double>(hits);
        } else {
            const ZanStatus status = SolveRegressorFold(settings, problem, foldOfRow, fold, function,
                                                        lastC != nullptr ? &warmAlpha : nullptr, scale);
            if (status.IsError()) return status;
            HeldOutRows(fold);
            constexpr std::size_t B = SVMFoldFunction::kRowsAtOnce;
            batch.resize(B);
            for (std::size_t b = 0; b < heldOut.size(); b += B) {
                const std::size_t count = std::min(B, heldOut.size() - b);
                Values(function, b, count, batch.data());
                for (std::size_t k = 0; k < count; ++k) {
                    const std::size_t r = heldOut[b + k];
                    const double value = batch[k];
                    const double e = value - job.data->GetRow(r)->target;
                    score += e * e;
                    outOfFold[recordOfRow[r]] = value;
                    if (poller.Done(function.Cost())) return Error(Code::Cancelled);
                }
            }
        }
        job.out->foldScores[g][static_cast<std::size_t>(fold)] =
            score / static_cast<double>((*job.rowsOfFold)[static_cast<std::size_t>(fold)]);
        return ZanStatus();
    }

    // The rows of fold `fold`, in row order.
    void HeldOutRows(int fold) {
        heldOut.clear();
        const std::vector<int>& foldOfRow = *job.foldOfRow;
        for (std::size_t r = 0; r < job.data->GetNumOfRows(); ++r) {
            if (foldOfRow[r] == fold) heldOut.push_back(r);
        }
    }

    // out[k] = f at held-out row heldOut[first + k], k < count: rows of a
    // square matrix together.
    void Values(const SVMFoldFunction& f, std::size_t first, std::size_t count, double* out) const {
        const SVMKernelMatrix& matrix = *job.matrix;
        if (!matrix.IsSquare()) {
            for (std::size_t k = 0; k < count; ++k) out[k] = f.At(matrix, heldOut[first + k]);
            return;
        }
        const double* kernelRows[SVMFoldFunction::kRowsAtOnce];
        for (std::size_t k = 0; k < count; ++k) {
            kernelRows[k] = matrix.GetValues() + heldOut[first + k] * matrix.GetNumOfRows();
        }
        f.At(kernelRows, count, out);
    }

    const CrossValidationJob& job;
    SVMSettings settings;
    SVMQPProblem problem;
    WorkPoller poller;
    SVMVariableMatrix* copy = nullptr;  // the slot's, while a task runs
    std::unique_ptr<SVMCClassifier> classifier;
    std::vector<SVMFoldFunction> pairs;
    SVMFoldFunction function;
    std::vector<double> values;
    std::vector<int> votes;
    std::vector<std::size_t> heldOut;
    std::vector<double> batch;  // f at a batch of held-out rows, kRowsAtOnce a function
    // The multipliers of the chain's last solve.
    std::vector<std::vector<double>> warmPairs;
    std::vector<double> warmAlpha;
};

// The task's share of the slots' pair copy of its fold, given back when it ends.
class CopyHold {
public:
    CopyHold(const CrossValidationJob& job_, std::size_t task) : job(job_) {
        if (job.pairCopyBytes > 0) copy = job.slots->ShareCopy(job.matrixId, job.FoldOf(task), job.pairCopyBytes);
    }
    ~CopyHold() {
        if (copy != nullptr) job.slots->ReturnCopy(copy);
    }
    CopyHold(const CopyHold&) = delete;
    CopyHold& operator=(const CopyHold&) = delete;
    SVMVariableMatrix* Get() const { return copy; }

private:
    const CrossValidationJob& job;
    SVMVariableMatrix* copy = nullptr;
};

// The tasks not yet taken, handed out in the job's task order.
class TaskPicker {
public:
    explicit TaskPicker(const CrossValidationJob& job_) : job(job_), order(job_.TaskOrder()) {}
    bool Empty() const { return next >= order.size(); }
    // The claim of the next task to a slot.
    double Priority() const { return job.Priority(next); }
    std::size_t Take() { return order[next++]; }

private:
    const CrossValidationJob& job;
    std::vector<std::size_t> order;
    std::size_t next = 0;
};

// The workers' cancel object: set by the calling thread, which alone polls
// the host's object (a host's objects need not be safe to call from other threads).
class SharedCancel : public ZanQueryCancel {
public:
    // Relaxed order is enough because the flag carries nothing but the wish to stop; results are
    // passed on through the mutex and the joins.
    bool IsCancelled() override { return flag.load(std::memory_order_relaxed); }
    void Set() { flag.store(true, std::memory_order_relaxed); }

private:
    std::atomic<bool> flag{false};
};

// The tasks on `workers` threads sharing the matrix read-only; the calling
// thread polls the host's cancel object and sends one report per finished
// solve (`solves` in all). The outcome is the first failed task's status in
// task order, or 1 once cancelled.
template <class Report>
ZanStatus RunInParallel(const CrossValidationJob& job, std::size_t workers, std::size_t tasks, std::size_t solves,
                        CancelHook& cancel, Report report) {
    SharedCancel shared;
    std::vector<ZanStatus> statuses(tasks);
    TaskPicker picker(job);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t finished = 0;
    std::size_t running = workers;
    bool failed = false;
    bool threw = false;
    auto work = [&] {
        try {
            FoldWorker worker(job, &shared);
            auto solved = [&] {
                std::lock_guard<std::mutex> lock(mutex);
                ++finished;
                changed.notify_one();
                return !shared.IsCancelled();
            };
            while (!shared.IsCancelled()) {
                double priority = 0.0;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (picker.Empty()) break;
                    priority = picker.Priority();
                }
                const SlotHold slot(*job.slots, priority, &shared);
                if (slot.Get() < 0) break;
                std::size_t task = 0;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (picker.Empty()) break;
                    task = picker.Take();
                }
                ZanStatus status;
                {
                    const CopyHold copy(job, task);
                    status = worker.Run(task, solved, copy.Get());
                }
                std::lock_guard<std::mutex> lock(mutex);
                statuses[task] = status;
                if (status.IsError()) {
                    failed = true;
                    shared.Set();
                }
                changed.notify_one();
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            threw = true;
            failed = true;
            shared.Set();
        }
        std::lock_guard<std::mutex> lock(mutex);
        --running;
        changed.notify_one();
    };
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) threads.emplace_back(work);
    bool cancelled = false;
    std::size_t reported = 0;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (running > 0) {
            changed.wait_for(lock, std::chrono::milliseconds(10));
            const std::size_t done = finished;
            const bool stop = failed;
            lock.unlock();
            // A report may be where the host cancels: poll after it, as the
            // serial run polls before its next task.
            for (; reported < done && !stop && !cancelled; ++reported) report();
            if (!cancelled && cancel.Poll()) {
                cancelled = true;
                shared.Set();
            }
            lock.lock();
        }
    }
    for (std::thread& t : threads) t.join();
    if (cancelled) return Error(Code::Cancelled);
    if (threw) return Error(Code::Exception);
    for (const ZanStatus& status : statuses) {
        if (status.IsError()) return status;
    }
    for (; reported < solves; ++reported) {
        report();
        if (cancel.Poll()) return Error(Code::Cancelled);
    }
    return ZanStatus();
}

ZanStatus RunCrossValidation(const SVMSettings& given, const ZanVarList& variables, RecordSource* source, int folds,
                             std::uint64_t seed, const std::vector<double>& cValues,
                             const std::vector<double>& epsilonValues, const SVMBuildExtras& extras,
                             SVMCrossValidationResult& result, const SVMCrossValidationOptions& options) {
    const int threads = options.threads;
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

    CancelHook cancel(settings.GetCancelPointer());
    SVMTaskSlots own(threads);
    SVMTaskSlots* const slots = options.slots != nullptr ? options.slots : &own;
    // The read, the matrix and its copy hold a slot, first in line: the
    // solves wait for them.
    auto readSlot = std::make_unique<SlotHold>(*slots, std::numeric_limits<double>::infinity(),
                                               settings.GetCancelPointer());
    if (readSlot->Get() < 0) return Error(Code::Cancelled);
    SVMReporter reporter;
    SVMDataSet data(&settings, &list);
    RecordTracker tracker(source, data);
    ZanStatus status = data.ReadData(source != nullptr ? &tracker : nullptr);
    tracker.Settle();
    if (status.IsError()) return status;
    if (cancel.Poll()) return Error(Code::Cancelled);
    reporter.ReportStage(settings, ZanSvm::BuildStage::TrainingDataRead);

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

    // The square matrix is made in the packed matrix's own room, without a
    // second array; without the memory for it the solves read the packed
    // matrix, as they would without the option.
    std::unique_ptr<SVMKernelMatrix> held;
    if (options.squareMatrix) {
        try {
            held = std::make_unique<SVMKernelMatrix>(&settings, &data, true);
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
    }
    if (!held) held = std::make_unique<SVMKernelMatrix>(&settings, &data);
    SVMKernelMatrix& matrix = *held;
    status = matrix.Compute();
    if (status.IsError()) return status;
    if (cancel.Poll()) return Error(Code::Cancelled);
    reporter.ReportStage(settings, ZanSvm::BuildStage::KernelMatrixComputed);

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

    const double* const square = options.squareMatrix ? matrix.ExpandToSquare() : nullptr;
    readSlot.reset();
    CrossValidationJob job{&settings,   &matrix, &data,     classifier, K,
                           folds,       &foldOfRow, &group, &recordOfRow, &rowsOfFold,
                           &cValues,    &epsilons, &extras, &out,       square,
                           options.warmStart, {}, classifier && K == 2 ? options.pairCopyBytes : 0u,
                           options.pairCopyDelay, slots, NextMatrixId(), options.rank};
    for (std::size_t c = 0; c < cValues.size(); ++c) job.cOrder.push_back(c);
    std::stable_sort(job.cOrder.begin(), job.cOrder.end(),
                     [&](std::size_t a, std::size_t b) { return cValues[a] < cValues[b]; });
    const std::size_t tasks = job.NumOfTasks();
    const std::size_t solves = points * static_cast<std::size_t>(folds);
    const ZanSvm::BuildStage stage =
        classifier ? ZanSvm::BuildStage::ClassifierTrained : ZanSvm::BuildStage::RegressorTrained;
    const std::size_t workers = std::min<std::size_t>(threads > 1 ? static_cast<std::size_t>(threads) : 1u, tasks);
    if (workers <= 1) {
        FoldWorker worker(job, settings.GetCancelPointer());
        auto solved = [&] {
            if (cancel.Poll()) return false;
            reporter.ReportStage(settings, stage);
            return true;
        };
        TaskPicker picker(job);
        while (!picker.Empty()) {
            const SlotHold slot(*slots, picker.Priority(), settings.GetCancelPointer());
            if (slot.Get() < 0) return Error(Code::Cancelled);
            const std::size_t task = picker.Take();
            const CopyHold copy(job, task);
            status = worker.Run(task, solved, copy.Get());
            if (status.IsError()) return status;
        }
    } else {
        status =
            RunInParallel(job, workers, tasks, solves, cancel, [&] { reporter.ReportStage(settings, stage); });
        if (status.IsError()) return status;
    }
    result = std::move(out);
    return ZanStatus();
}

}  // namespace

ZanStatus CrossValidate(const SVMSettings& settings, const ZanVarList& variables, RecordSource* source, int folds,
                        std::uint64_t seed, const std::vector<double>& cValues,
                        const std::vector<double>& epsilonValues, const SVMBuildExtras& extras,
                        SVMCrossValidationResult* result, int threads) {
    SVMCrossValidationOptions options;
    options.threads = threads;
    return CrossValidate(settings, variables, source, folds, seed, cValues, epsilonValues, extras, result, options);
}

ZanStatus CrossValidate(const SVMSettings& settings, const ZanVarList& variables, RecordSource* source, int folds,
                        std::uint64_t seed, const std::vector<double>& cValues,
                        const std::vector<double>& epsilonValues, const SVMBuildExtras& extras,
                        SVMCrossValidationResult* result, const SVMCrossValidationOptions& options) {
    // A null result is refused first, since the next step already writes to it.
    if (result == nullptr) return Error(Code::UnusableSettings);
    *result = SVMCrossValidationResult();
    // Turns whatever is thrown, running out of memory included, into a status, and clears the
    // result again so that no partial one is seen.
    try {
        return RunCrossValidation(settings, variables, source, folds, seed, cValues, epsilonValues, extras, *result,
                                  options);
    } catch (...) {
        *result = SVMCrossValidationResult();
        return Error(Code::Exception);
    }
}
