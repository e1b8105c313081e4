// Epsilon-SVR through the host-facing interface: one full build (data read,
// kernel matrix, doubled problem, error scale) and a scoring loop, on 2000
// generated rows with 10 continuous predictors and the RBF kernel.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanVarList.h"

namespace {

constexpr int kRows = 2000;
constexpr int kPredictors = 10;

// Each record holds the target at index 0 and predictor p at 1 + p, the same order in which the
// variables are added to the list.
struct RegressionData {
    ZanVarList list;
    std::vector<ZanCommon::Record> records;
};

// A smooth non-linear target with noise; predictors uniform in [0, 10].
const RegressionData& Data() {
    // Generated on the first call and shared by both benchmarks; the fixed seed makes repeated
    // runs with the same standard library see the same rows.
    static const RegressionData data = [] {
        RegressionData d;
        std::mt19937 rng(2024);
        std::uniform_real_distribution<double> unif(0.0, 10.0);
        std::normal_distribution<double> noise(0.0, 0.5);
        // Starting values beyond any generated target, so the first row sets both bounds.
        double tmin = 1e300, tmax = -1e300;
        for (int n = 0; n < kRows; ++n) {
            std::vector<double> v(1 + kPredictors);
            double t = 3.0 + noise(rng);
            for (int p = 0; p < kPredictors; ++p) {
                v[1 + p] = unif(rng);
                // Weights rise from 0.3 to 3.0. With every predictor at 5 the linear part is 3 +
                // 0.3 * 55 * 5 = 85.5, before the noise and the sine term.
                t += 0.3 * (p + 1) * v[1 + p];
            }
            t += 4.0 * std::sin(v[1]) * std::cos(v[2]);
            v[0] = t;
            tmin = std::min(tmin, t);
            tmax = std::max(tmax, t);
            d.records.emplace_back(v);
        }
        // Added after the loop because the target's range is known only once every row exists.
        d.list.Add(std::make_unique<ZanContVar>("y", ZanRole::Target, tmin, tmax));
        for (int p = 0; p < kPredictors; ++p) {
            d.list.Add(std::make_unique<ZanContVar>("x" + std::to_string(p), ZanRole::Predictor, 0.0, 10.0));
        }
        return d;
    }();
    return data;
}

SVMSettings Settings() {
    SVMSettings s;
    s.SetModelType(SVMConst::EpsilonSVR);
    s.SetKernelType(SVMConst::RBF);
    s.SetGamma(0.1);
    s.SetC(10.0);
    // Equal to the standard deviation of the noise; residuals within 0.5 cost nothing in the fit.
    s.SetEpsilon(0.5);
    return s;
}

std::unique_ptr<ISVMAlgorithm> Built() { return BuildThroughFactory(Settings(), Data().list, Data().records); }

void BM_RegressorBuild(benchmark::State& state) {
    unsigned supportVectors = 0;
    double stdDev = 0.0;
    for (auto _ : state) {
        std::unique_ptr<ISVMAlgorithm> algorithm = Built();
        const SVMModelInfo* model = algorithm ? ModelOf(*algorithm) : nullptr;
        if (model == nullptr) {
            state.SkipWithError("build failed");
            return;
        }
        // Copied out while the model is alive: the algorithm is destroyed at the end of each
        // iteration, inside the timed region.
        supportVectors = model->GetNumOfSupportVectors();
        stdDev = model->GetStdDev();
        benchmark::DoNotOptimize(algorithm.get());
    }
    state.counters["rows"] = kRows;
    state.counters["supportVectors"] = supportVectors;
    state.counters["stdDev"] = stdDev;
}
BENCHMARK(BM_RegressorBuild)->Unit(benchmark::kMillisecond);

// simd 0: the sparse merge; 1: the SIMD kernels over the support rows.
void BM_RegressorScore(benchmark::State& state) {
    // The switch is off only around the build and is restored before the error check, so a failed
    // build cannot leave it off for later benchmarks. Scoring runs with it on in both cases; the
    // argument acts through what the build produced.
    SVMDenseRowBlock::SetEnabled(state.range(0) != 0);
    std::unique_ptr<ISVMAlgorithm> algorithm = Built();
    SVMDenseRowBlock::SetEnabled(true);
    if (!algorithm) {
        state.SkipWithError("build failed");
        return;
    }
    const std::vector<ZanCommon::Record>& records = Data().records;
    SVMOutput out;
    // How often the target falls inside the 95 % interval, over one pass.
    std::size_t inside = 0;
    // This untimed pass also exercises the reused output object before measuring starts.
    for (const auto& r : records) {
        algorithm->Score(r, &out);
        double lo = 0.0, hi = 0.0;
        out.GetCI(lo, hi);
        if (lo <= r[0] && r[0] <= hi) ++inside;
    }
    std::size_t k = 0;
    // Created after the build and the interval pass, so their allocations stay out of the count.
    const AllocationCounter counter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(algorithm->Score(records[k], &out));
        benchmark::DoNotOptimize(out.GetPredMean());
        // Wraps from record 1999 to 0, so any number of iterations cycles through the data.
        k = k + 1 == records.size() ? 0 : k + 1;
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["insideInterval"] = static_cast<double>(inside) / static_cast<double>(records.size());
    // Divided by the iterations: 500 allocations over 1000 scores report 0.5.
    state.counters["allocs_per_record"] =
        benchmark::Counter(static_cast<double>(counter.Allocations()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RegressorScore)->ArgName("simd")->Arg(0)->Arg(1);

}  // namespace
