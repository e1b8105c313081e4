// The additions beside the algorithm object: the decision scorer's records
// per second and allocations; CrossValidate on one kernel matrix against the
// separate builds it stands for; a build calibrated on out-of-fold values
// against the in-sample fit. Data: n rows of 3 overlapping classes with 20
// continuous predictors (as bench_classifier.cpp), RBF gamma 0.5, C 1.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "BenchHost.h"
#include "driver/SVMExtras.h"
#include "driver/SVMFactory.h"
#include "interface/MemoryRecordSource.h"
#include "interface/SVMSettings.h"
#include "zancommonr/Record.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanVarList.h"

namespace {

constexpr int kClasses = 3;
constexpr int kPredictors = 20;
constexpr int kFolds = 5;
const std::vector<double> kC = {0.5, 1.0, 2.0};

struct ClassData {
    ZanVarList list;
    std::vector<ZanCommon::Record> records;
};

// Class c is shifted by 1.5 along the predictors p with p mod 3 == c, noise
// sd 1 everywhere; classes interleaved.
const ClassData& Data(int rows) {
    static std::map<int, ClassData> cache;
    auto at = cache.find(rows);
    if (at != cache.end()) return at->second;
    ClassData& d = cache[rows];
    std::mt19937 rng(2025);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> lo(kPredictors, 1e300);
    std::vector<double> hi(kPredictors, -1e300);
    for (int n = 0; n < rows; ++n) {
        const int c = n % kClasses;
        std::vector<double> v(1 + kPredictors);
        v[0] = c;
        for (int p = 0; p < kPredictors; ++p) {
            v[1 + p] = (p % kClasses == c ? 1.5 : 0.0) + noise(rng);
            lo[p] = std::min(lo[p], v[1 + p]);
            hi[p] = std::max(hi[p], v[1 + p]);
        }
        d.records.emplace_back(v);
    }
    d.list.Add(std::make_unique<ZanCatVar>("class", ZanRole::Target, std::vector<std::string>{"a", "b", "c"}, false));
    for (int p = 0; p < kPredictors; ++p) {
        d.list.Add(std::make_unique<ZanContVar>("x" + std::to_string(p), ZanRole::Predictor, lo[p], hi[p]));
    }
    return d;
}

SVMSettings Settings(bool probability) {
    SVMSettings s;
    s.SetModelType(SVMConst::CSVC);
    s.SetKernelType(SVMConst::RBF);
    s.SetGamma(0.5);
    s.SetC(1.0);
    s.SetAppendProbability(probability);
    return s;
}

std::unique_ptr<ISVMAlgorithm> Make(const SVMSettings& settings, const ZanVarList& list) {
    SVMSettings s = settings;
    ZanVarList l = list;
    SVMFactory factory;
    return std::unique_ptr<ISVMAlgorithm>(factory.CreateSVMAlgorithm(s, l));
}

// Votes of a model built without probabilities, through the decision scorer.
void BM_DecisionScorer(benchmark::State& state) {
    const ClassData& data = Data(3000);
    std::unique_ptr<ISVMAlgorithm> algorithm = BuildThroughFactory(Settings(false), data.list, data.records);
    if (!algorithm) {
        state.SkipWithError("build failed");
        return;
    }
    SVMDecisionScorer scorer(*algorithm);
    double values[3];
    int votes[3];
    int winner = -1;
    std::size_t k = 0;
    std::size_t correct = 0;
    const AllocationCounter counter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scorer.Decide(data.records[k], values, votes, &winner));
        correct += winner == static_cast<int>(data.records[k][0]) ? 1 : 0;
        k = k + 1 == data.records.size() ? 0 : k + 1;
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["accuracy"] = static_cast<double>(correct) / static_cast<double>(state.iterations());
    state.counters["allocs_per_record"] =
        benchmark::Counter(static_cast<double>(counter.Allocations()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DecisionScorer);

// 5 folds x 3 C values from one kernel matrix, the 15 fold solves on 1 or 4
// threads; copies: 1 with the square matrix, 2 with the pair copies as well
// (the same results).
void BM_CrossValidate(benchmark::State& state) {
    const ClassData& data = Data(static_cast<int>(state.range(0)));
    SVMCrossValidationOptions options;
    options.threads = static_cast<int>(state.range(1));
    options.squareMatrix = state.range(2) != 0;
    options.pairCopyBytes = state.range(2) == 2 ? std::size_t{256} << 20 : 0;
    double accuracy = 0.0;
    for (auto _ : state) {
        MemoryRecordSource source(data.records);
        SVMCrossValidationResult result;
        const ZanSvm::ZanStatus status =
            CrossValidate(Settings(false), data.list, &source, kFolds, 1, kC, {}, SVMBuildExtras(), &result, options);
        if (!status.IsOK()) {
            state.SkipWithError("cross-validation failed");
            return;
        }
        accuracy = 0.0;
        for (const double a : result.foldScores[1]) accuracy += a / kFolds;
    }
    state.counters["accuracy_C1"] = accuracy;
}
BENCHMARK(BM_CrossValidate)
    ->ArgNames({"n", "threads", "copies"})
    ->Args({3000, 1, 0})
    ->Args({3000, 4, 0})
    ->Args({3000, 1, 1})
    ->Args({3000, 4, 1})
    ->Args({3000, 1, 2})
    ->Args({3000, 4, 2})
    ->Unit(benchmark::kMillisecond);

// The same 15 models as separate builds on each fold's other records (the
// folds CrossValidate drew), each scoring its fold's records by votes.
void BM_SeparateBuilds(benchmark::State& state) {
    const ClassData& data = Data(static_cast<int>(state.range(0)));
    MemoryRecordSource source(data.records);
    SVMCrossValidationResult folds;
    if (!CrossValidate(Settings(false), data.list, &source, kFolds, 1, {1.0}, {}, SVMBuildExtras(), &folds).IsOK()) {
        state.SkipWithError("cross-validation failed");
        return;
    }
    double accuracy = 0.0;
    for (auto _ : state) {
        for (const double c : kC) {
            double sum = 0.0;
            for (int f = 0; f < kFolds; ++f) {
                std::vector<ZanCommon::Record> train;
                for (std::size_t r = 0; r < data.records.size(); ++r) {
                    if (folds.foldOfRecord[r] != f) train.push_back(data.records[r]);
                }
                SVMSettings s = Settings(false);
                s.SetC(c);
                std::unique_ptr<ISVMAlgorithm> algorithm = BuildThroughFactory(s, data.list, train);
                if (!algorithm) {
                    state.SkipWithError("build failed");
                    return;
                }
                SVMDecisionScorer scorer(*algorithm);
                std::size_t hits = 0;
                std::size_t count = 0;
                for (std::size_t r = 0; r < data.records.size(); ++r) {
                    if (folds.foldOfRecord[r] != f) continue;
                    int winner = -1;
                    scorer.Decide(data.records[r], nullptr, nullptr, &winner);
                    hits += winner == static_cast<int>(data.records[r][0]) ? 1 : 0;
                    ++count;
                }
                sum += static_cast<double>(hits) / static_cast<double>(count);
            }
            if (c == 1.0) accuracy = sum / kFolds;
        }
    }
    state.counters["accuracy_C1"] = accuracy;
}
BENCHMARK(BM_SeparateBuilds)->ArgName("n")->Arg(3000)->Unit(benchmark::kMillisecond);

// A build with probabilities: folds 0 fits the sigmoids in-sample, folds 5
// to out-of-fold values (5 more solves per pair on the same matrix).
void BM_CalibratedBuild(benchmark::State& state) {
    const ClassData& data = Data(static_cast<int>(state.range(0)));
    SVMBuildExtras extras;
    extras.calibrationFolds = static_cast<int>(state.range(1));
    for (auto _ : state) {
        std::unique_ptr<ISVMAlgorithm> algorithm = Make(Settings(true), data.list);
        if (!algorithm || !SetBuildExtras(*algorithm, extras).IsOK()) {
            state.SkipWithError("set-up failed");
            return;
        }
        MemoryRecordSource source(data.records);
        if (algorithm->Build(&source, nullptr).IsError()) {
            state.SkipWithError("build failed");
            return;
        }
        benchmark::DoNotOptimize(algorithm.get());
    }
}
BENCHMARK(BM_CalibratedBuild)
    ->ArgNames({"n", "folds"})
    ->Args({3000, 0})
    ->Args({3000, 5})
    ->Args({10000, 0})
    ->Args({10000, 5})
    ->Unit(benchmark::kMillisecond);

}  // namespace
