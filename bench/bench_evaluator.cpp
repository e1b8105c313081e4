// Scoring a stored model: the evaluator reading the exported PMML document
// against the library's own Score on the same model and the same records.
// Classifier: 2000 rows of 3 classes, 16 continuous predictors and one
// categorical predictor of 4 categories, RBF kernel, probabilities on.
// Regressor: 2000 rows, 10 continuous predictors, RBF kernel, error scale on.
// Sparse classifier: 5000 rows of 2 classes, 500 predictors each non-zero
// with probability 0.02, RBF kernel, probabilities on: support vectors too
// sparse for the SIMD block, so both sides take the sparse merges.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "BenchHost.h"
#include "driver/ISVMAlgorithm.h"
#include "evaluator/SVMDocumentReader.h"
#include "interface/SVMSettings.h"
#include "model/SVMOutput.h"
#include "zancommonr/Record.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanVarList.h"

namespace {

constexpr int kRows = 2000;

// One benchmark fixture: the generated data, the algorithm built on it and the model read back
// from that algorithm's PMML. Both sides of a comparison use the same object.
struct Stored {
    ZanVarList list;
    std::vector<ZanCommon::Record> records;  // target first, then the predictors
    std::unique_ptr<ISVMAlgorithm> algorithm;
    std::unique_ptr<const SVMDocumentModel> model;
    std::vector<int> position;  // per evaluator input: its place in a record
    // Stays 0 for a regressor, which is how Library chooses the output object.
    int classes = 0;
    // Set at the end of Finish; the benchmarks check it before they touch algorithm or model,
    // which may be null otherwise.
    bool ok = false;
};

// Takes a fixture whose list and records are filled, builds the algorithm, exports it to a string
// and parses that string into the model. Each early return leaves ok false, so a failed step shows
// up as a skipped benchmark.
void Finish(Stored& s, const SVMSettings& settings) {
    s.algorithm = BuildThroughFactory(settings, s.list, s.records);
    if (!s.algorithm) return;
    std::ostringstream out;
    if (!s.algorithm->ExportPMML(out, nullptr).IsOK()) return;
    const std::string text = out.str();
    if (!SVMDocumentReader().ReadMemory(text.data(), text.size(), s.model).IsOK()) return;
    // Maps the model's inputs, in their own order, to places in a record by matching names. A
    // variable's index in the list serves as its index in the record, so the fixtures must add
    // variables in the order they fill the values: in Classifier, x0 maps to 1 and group to 17.
    for (const SVMDocumentModel::Input& input : s.model->GetInputs()) {
        for (unsigned v = 0; v < s.list.Size(); ++v) {
            if (s.list.GetVarAt(static_cast<int>(v))->GetName() == input.name)
                s.position.push_back(static_cast<int>(v));
        }
    }
    // An input without a variable of its name adds no position, which leaves the sizes unequal and
    // the fixture unusable.
    s.ok = s.position.size() == s.model->GetInputs().size();
}

const Stored& Classifier() {
    // Built on the first call and kept for the life of the process, so repeated runs of a
    // benchmark do not build again. The object is not deleted, so no destructor runs for it at
    // exit.
    static const Stored& stored = *[] {
        auto* s = new Stored;
        const int predictors = 16;
        s->classes = 3;
        std::mt19937 rng(41);
        std::normal_distribution<double> noise(0.0, 1.0);
        std::uniform_int_distribution<int> pick(0, 3);
        // The starting bounds lie far outside the data, so the first row replaces both; the final
        // ones become the declared range of each predictor.
        std::vector<double> lo(predictors, 1e300), hi(predictors, -1e300);
        for (int n = 0; n < kRows; ++n) {
            const int c = n % s->classes;
            std::vector<double> v(2 + predictors);
            v[0] = c;
            for (int p = 0; p < predictors; ++p) {
                // Class 1, for example, is raised by 1.2 in predictors 1, 4, 7, 10 and 13, while
                // noise of sd 1 makes the classes overlap.
                v[1 + p] = (p % s->classes == c ? 1.2 : 0.0) + noise(rng);
                lo[p] = std::min(lo[p], v[1 + p]);
                hi[p] = std::max(hi[p], v[1 + p]);
            }
            // One time in four the category is the class itself, otherwise a fresh draw from 0 to
            // 3. The class's own category thus has probability 1/4 + 3/4 * 1/4 = 7/16 and each
            // other one 3/16, a weak link to the target.
            v[1 + predictors] = pick(rng) == 0 ? c : pick(rng);
            s->records.emplace_back(v);
        }
        s->list.Add(
            std::make_unique<ZanCatVar>("class", ZanRole::Target, std::vector<std::string>{"a", "b", "c"}, false));
        for (int p = 0; p < predictors; ++p) {
            s->list.Add(std::make_unique<ZanContVar>("x" + std::to_string(p), ZanRole::Predictor, lo[p], hi[p]));
        }
        s->list.Add(std::make_unique<ZanCatVar>("group", ZanRole::Predictor,
                                                std::vector<std::string>{"north", "east", "south", "west"}, false));
        SVMSettings settings;
        settings.SetModelType(SVMConst::CSVC);
        settings.SetKernelType(SVMConst::RBF);
        settings.SetGamma(0.05);
        settings.SetC(1.0);
        settings.SetAppendProbability(true);
        Finish(*s, settings);
        return s;
    }();
    return stored;
}

const Stored& Regressor() {
    static const Stored& stored = *[] {
        auto* s = new Stored;
        const int predictors = 10;
        std::mt19937 rng(43);
        std::uniform_real_distribution<double> u(0.0, 10.0);
        std::normal_distribution<double> noise(0.0, 0.5);
        for (int n = 0; n < kRows; ++n) {
            std::vector<double> v(1 + predictors);
            double y = 0.0;
            for (int p = 0; p < predictors; ++p) {
                v[1 + p] = u(rng);
                y += 0.3 * v[1 + p];
            }
            // A linear part between 0 and 30 plus a wave of at most 4 in the first two predictors,
            // which a linear fit could not follow. The declared target range of -100 to 100 leaves
            // ample room for the noise.
            v[0] = y + 4.0 * std::sin(v[1]) * std::cos(v[2]) + noise(rng);
            s->records.emplace_back(v);
        }
        s->list.Add(std::make_unique<ZanContVar>("y", ZanRole::Target, -100.0, 100.0));
        for (int p = 0; p < predictors; ++p) {
            s->list.Add(std::make_unique<ZanContVar>("x" + std::to_string(p), ZanRole::Predictor, 0.0, 10.0));
        }
        SVMSettings settings;
        settings.SetModelType(SVMConst::EpsilonSVR);
        settings.SetKernelType(SVMConst::RBF);
        settings.SetGamma(0.1);
        settings.SetC(10.0);
        settings.SetEpsilon(0.5);
        settings.SetAppendProbability(true);
        Finish(*s, settings);
        return s;
    }();
    return stored;
}

const Stored& SparseClassifier() {
    static const Stored& stored = *[] {
        auto* s = new Stored;
        const int rows = 5000;
        const int predictors = 500;
        s->classes = 2;
        std::mt19937 rng(47);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::normal_distribution<double> normal(0.0, 1.0);
        std::vector<double> weight(predictors);
        for (double& w : weight) w = normal(rng);
        std::vector<std::vector<double>> x(rows, std::vector<double>(predictors, 0.0));
        std::vector<double> score(rows, 0.0);
        for (int n = 0; n < rows; ++n) {
            for (int p = 0; p < predictors; ++p) {
                // The value is drawn before the test that keeps it, so each cell uses two draws
                // whatever the outcome. About 500 * 0.02 = 10 cells of a row end up non-zero.
                const double v = u(rng);
                if (u(rng) < 0.02) x[n][p] = v;
                score[n] += weight[p] * x[n][p];
            }
            // The noise grows with the root of the expected number of non-zero cells: 0.5 *
            // sqrt(10) is an sd of about 1.58.
            score[n] += 0.5 * std::sqrt(predictors * 0.02) * normal(rng);
        }
        // nth_element reorders its input, so it works on a copy; score must stay in row order for
        // the labels below.
        std::vector<double> sorted = score;
        std::nth_element(sorted.begin(), sorted.begin() + rows / 2, sorted.end());
        const double median = sorted[rows / 2];
        for (int n = 0; n < rows; ++n) {
            std::vector<double> v(1 + predictors);
            // Splitting at the median keeps the classes balanced: with distinct scores, 2499 rows
            // lie strictly above sorted[2500] and get class 1, the other 2501 get class 0.
            v[0] = score[n] > median ? 1.0 : 0.0;
            std::copy(x[n].begin(), x[n].end(), v.begin() + 1);
            s->records.emplace_back(v);
        }
        s->list.Add(std::make_unique<ZanCatVar>("class", ZanRole::Target, std::vector<std::string>{"a", "b"}, false));
        for (int p = 0; p < predictors; ++p) {
            s->list.Add(std::make_unique<ZanContVar>("x" + std::to_string(p), ZanRole::Predictor, 0.0, 1.0));
        }
        SVMSettings settings;
        settings.SetModelType(SVMConst::CSVC);
        settings.SetKernelType(SVMConst::RBF);
        settings.SetGamma(0.05);
        settings.SetC(10.0);
        settings.SetVarScaling(false);
        settings.SetAppendProbability(true);
        Finish(*s, settings);
        return s;
    }();
    return stored;
}

// Called after the timing loop, when the iteration count is final. The rate is divided by the
// elapsed time and the allocations by the iterations, so 6000 allocations over 2000 records show
// as 3.
void Counters(benchmark::State& state, const Stored& s, const AllocationCounter& counter) {
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["SVs"] = static_cast<double>(s.model->GetNumOfSupportVectors());
    state.counters["allocs_per_record"] =
        benchmark::Counter(static_cast<double>(counter.Allocations()), benchmark::Counter::kAvgIterations);
}

// The library's Score through the host interface.
void Library(benchmark::State& state, const Stored& s) {
    if (!s.ok) {
        state.SkipWithError("build or export failed");
        return;
    }
    std::unique_ptr<SVMOutput> out =
        s.classes > 0 ? std::make_unique<SVMOutput>(s.classes) : std::make_unique<SVMOutput>();
    std::size_t k = 0;
    // Started after the output object exists, so that its own allocations are left out of the
    // per-record figure.
    const AllocationCounter counter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.algorithm->Score(s.records[k], out.get()));
        // Wraps to record 0 after the last one, as the number of iterations is chosen by the
        // benchmark library and may exceed the number of records.
        k = k + 1 == s.records.size() ? 0 : k + 1;
    }
    Counters(state, s, counter);
}

// The evaluator on the exported document; taking the inputs out of the
// host's record is part of the work.
void Evaluator(benchmark::State& state, const Stored& s) {
    if (!s.ok) {
        state.SkipWithError("build or export failed");
        return;
    }
    // The scratch space, result and input array are created once and reused by each call, so their
    // set-up is neither timed nor counted.
    SVMScoreScratch scratch(*s.model);
    SVMScoreResult result;
    std::vector<double> values(s.position.size());
    std::size_t k = 0;
    const AllocationCounter counter;
    for (auto _ : state) {
        const ZanCommon::Record& record = s.records[k];
        // Score takes the values in the order of the model's inputs, not of the record, hence the
        // lookup through position.
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = record[s.position[i]];
        benchmark::DoNotOptimize(s.model->Score(values.data(), values.size(), scratch, result));
        k = k + 1 == s.records.size() ? 0 : k + 1;
    }
    Counters(state, s, counter);
}

// Each Library and Evaluator pair shares one fixture; whichever runs first builds it, before its
// timing loop starts.
void BM_StoredClassifier_Library(benchmark::State& state) { Library(state, Classifier()); }
void BM_StoredClassifier_Evaluator(benchmark::State& state) { Evaluator(state, Classifier()); }
void BM_StoredRegressor_Library(benchmark::State& state) { Library(state, Regressor()); }
void BM_StoredRegressor_Evaluator(benchmark::State& state) { Evaluator(state, Regressor()); }
void BM_StoredSparseClassifier_Library(benchmark::State& state) { Library(state, SparseClassifier()); }
void BM_StoredSparseClassifier_Evaluator(benchmark::State& state) { Evaluator(state, SparseClassifier()); }
BENCHMARK(BM_StoredClassifier_Library);
BENCHMARK(BM_StoredClassifier_Evaluator);
BENCHMARK(BM_StoredRegressor_Library);
BENCHMARK(BM_StoredRegressor_Evaluator);
BENCHMARK(BM_StoredSparseClassifier_Library);
BENCHMARK(BM_StoredSparseClassifier_Evaluator);

}  // namespace
