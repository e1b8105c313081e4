// C-SVC through the host-facing interface: one full build (data read,
// kernel matrix, three pair solves, sigmoid fits) and a scoring loop, on
// 3000 generated rows of 3 classes with 20 continuous predictors and the
// RBF kernel.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "BenchHost.h"
#include "driver/ISVMAlgorithm.h"
#include "interface/SVMSettings.h"
#include "kernel/SVMDenseRowBlock.h"
#include "model/SVMModelInfo.h"
#include "model/SVMOutput.h"
#include "zancommonr/Record.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanVarList.h"

namespace {

constexpr int kClasses = 3;
constexpr int kRows = 3000;
constexpr int kPredictors = 20;

struct ClassData {
    ZanVarList list;
    std::vector<ZanCommon::Record> records;
};

// Gaussian clouds that overlap: class c is shifted by 1.5 along the
// predictors p with p mod 3 == c, noise sd 1 everywhere. Classes interleaved.
const ClassData& Data() {
    static const ClassData data = [] {
        ClassData d;
        std::mt19937 rng(2025);
        std::normal_distribution<double> noise(0.0, 1.0);
        std::vector<double> lo(kPredictors, 1e300);
        std::vector<double> hi(kPredictors, -1e300);
        for (int n = 0; n < kRows; ++n) {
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
        d.list.Add(std::make_unique<ZanCatVar>("class", ZanRole::Target, std::vector<std::string>{"a", "b", "c"},
                                               false));
        for (int p = 0; p < kPredictors; ++p) {
            d.list.Add(std::make_unique<ZanContVar>("x" + std::to_string(p), ZanRole::Predictor, lo[p], hi[p]));
        }
        return d;
    }();
    return data;
}

SVMSettings Settings() {
    SVMSettings s;
    s.SetModelType(SVMConst::CSVC);
    s.SetKernelType(SVMConst::RBF);
    s.SetGamma(0.5);
    s.SetC(1.0);
    s.SetAppendProbability(true);
    return s;
}

std::unique_ptr<ISVMAlgorithm> Built() { return BuildThroughFactory(Settings(), Data().list, Data().records); }

unsigned SupportVectors(ISVMAlgorithm& algorithm) {
    const SVMModelInfo* model = ModelOf(algorithm);
    return model != nullptr ? model->GetNumOfSupportVectors() : 0u;
}

void BM_ClassifierBuild(benchmark::State& state) {
    unsigned supportVectors = 0;
    for (auto _ : state) {
        std::unique_ptr<ISVMAlgorithm> algorithm = Built();
        if (!algorithm) {
            state.SkipWithError("build failed");
            return;
        }
        supportVectors = SupportVectors(*algorithm);
        benchmark::DoNotOptimize(algorithm.get());
    }
    state.counters["rows"] = kRows;
    state.counters["SVs"] = supportVectors;
}
BENCHMARK(BM_ClassifierBuild)->Unit(benchmark::kMillisecond);

// simd 0: the sparse merge; 1: the SIMD kernels over the support rows.
void BM_ClassifierScore(benchmark::State& state) {
    SVMDenseRowBlock::SetEnabled(state.range(0) != 0);
    std::unique_ptr<ISVMAlgorithm> algorithm = Built();
    SVMDenseRowBlock::SetEnabled(true);
    if (!algorithm) {
        state.SkipWithError("build failed");
        return;
    }
    const std::vector<ZanCommon::Record>& records = Data().records;
    SVMOutput out(kClasses);
    std::size_t k = 0;
    std::size_t correct = 0;
    const AllocationCounter counter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(algorithm->Score(records[k], &out));
        correct += out.GetWinningIndex() == static_cast<int>(records[k][0]) ? 1 : 0;
        k = k + 1 == records.size() ? 0 : k + 1;
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["SVs"] = SupportVectors(*algorithm);
    state.counters["accuracy"] = static_cast<double>(correct) / static_cast<double>(state.iterations());
    // Small per-record arrays (decision values, pairwise and class
    // probabilities, the coupling), none per support vector.
    state.counters["allocs_per_record"] =
        benchmark::Counter(static_cast<double>(counter.Allocations()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ClassifierScore)->ArgName("simd")->Arg(0)->Arg(1);

}  // namespace
