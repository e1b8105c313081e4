// Kernel-matrix computation and one SMO solve on generated data:
// n rows, 20 continuous predictors, RBF kernel; and the kernel matrix of
// sparse rows: 500 predictors, each non-zero with probability 0.02.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "data/SVMDataSet.h"
#include "interface/MemoryRecordSource.h"
#include "interface/SVMSettings.h"
#include "kernel/SVMDenseRowBlock.h"
#include "kernel/SVMKernelMatrix.h"
#include "solver/SVMQPProblem.h"
#include "solver/SVMSMOSolver.h"
#include "solver/SVMSelectionPasses.h"
#include "zancommonr/IZanVariable.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"
#include "zancommonr/ZanVarList.h"

namespace {

constexpr int kPredictors = 20;

// Two overlapping Gaussian classes: class 1 is shifted by 0.6 in every predictor.
struct Generated {
    SVMSettings settings;
    ZanVarList list;
    std::unique_ptr<SVMDataSet> dataSet;

    explicit Generated(int rows) {
        settings.SetKernelType(SVMConst::RBF);
        settings.SetGamma(1.0 / kPredictors);
        std::mt19937 rng(42);
        std::normal_distribution<double> noise(0.0, 1.0);
        std::vector<ZanCommon::Record> records;
        std::vector<double> lo(kPredictors, 1e300), hi(kPredictors, -1e300);
        for (int r = 0; r < rows; ++r) {
            const int cls = r % 2;
            std::vector<double> v{static_cast<double>(cls)};
            for (int p = 0; p < kPredictors; ++p) {
                const double x = noise(rng) + 0.6 * cls;
                lo[p] = std::min(lo[p], x);
                hi[p] = std::max(hi[p], x);
                v.push_back(x);
            }
            records.emplace_back(v);
        }
        list.Add(std::make_unique<ZanCatVar>("class", ZanRole::Target, std::vector<std::string>{"a", "b"}, false));
        for (int p = 0; p < kPredictors; ++p) {
            list.Add(std::make_unique<ZanContVar>("x" + std::to_string(p), ZanRole::Predictor, lo[p], hi[p]));
        }
        dataSet = std::make_unique<SVMDataSet>(&settings, &list);
        MemoryRecordSource source(std::move(records));
        dataSet->ReadData(&source);
    }
};

// simd 0: the sparse merge; 1: the SIMD blocks.
void BM_KernelMatrixCompute(benchmark::State& state) {
    SVMDenseRowBlock::SetEnabled(state.range(1) != 0);
    Generated g(static_cast<int>(state.range(0)));
    // Built once: the loop times Compute alone, not the allocation of the
    // values and the first touch of their pages.
    SVMKernelMatrix matrix(&g.settings, g.dataSet.get());
    matrix.Compute();
    std::uint64_t evaluations = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const AllocationCounter counter;
        matrix.Compute();
        allocations += counter.Allocations();
        evaluations += matrix.GetNumOfEvaluations();
        benchmark::DoNotOptimize(matrix.GetValues());
        benchmark::ClobberMemory();
    }
    state.counters["kernel_evals_per_s"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
    // The kernel object of one Compute, and the SIMD path's block of rows;
    // evaluation itself allocates nothing.
    state.counters["allocs_per_compute"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    const double n = static_cast<double>(g.dataSet->GetNumOfRows());
    state.counters["matrix_MB"] = 8.0 * n * (n + 1.0) / 2.0 / 1e6;
    SVMDenseRowBlock::SetEnabled(true);
}

// 500 predictors in [0, 1], each non-zero with probability 0.02, unscaled:
// rows of some 10 entries, too sparse for the dense blocks.
struct GeneratedSparse {
    static constexpr int kColumns = 500;
    SVMSettings settings;
    ZanVarList list;
    std::unique_ptr<SVMDataSet> dataSet;

    explicit GeneratedSparse(int rows) {
        settings.SetKernelType(SVMConst::RBF);
        settings.SetGamma(0.05);
        settings.SetVarScaling(false);
        std::mt19937 rng(43);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<ZanCommon::Record> records;
        for (int r = 0; r < rows; ++r) {
            std::vector<double> v{static_cast<double>(r % 2)};
            for (int p = 0; p < kColumns; ++p) v.push_back(unit(rng) < 0.02 ? unit(rng) : 0.0);
            records.emplace_back(v);
        }
        list.Add(std::make_unique<ZanCatVar>("class", ZanRole::Target, std::vector<std::string>{"a", "b"}, false));
        for (int p = 0; p < kColumns; ++p) {
            list.Add(std::make_unique<ZanContVar>("x" + std::to_string(p), ZanRole::Predictor, 0.0, 1.0));
        }
        dataSet = std::make_unique<SVMDataSet>(&settings, &list);
        MemoryRecordSource source(std::move(records));
        dataSet->ReadData(&source);
    }
};

// groups 0: the sparse merge; 1: the groups over column masks.
void BM_SparseKernelMatrixCompute(benchmark::State& state) {
    SVMDenseRowBlock::SetEnabled(state.range(1) != 0);
    GeneratedSparse g(static_cast<int>(state.range(0)));
    SVMKernelMatrix matrix(&g.settings, g.dataSet.get());
    matrix.Compute();
    std::uint64_t evaluations = 0;
    for (auto _ : state) {
        matrix.Compute();
        evaluations += matrix.GetNumOfEvaluations();
        benchmark::DoNotOptimize(matrix.GetValues());
        benchmark::ClobberMemory();
    }
    state.counters["kernel_evals_per_s"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
    SVMDenseRowBlock::SetEnabled(true);
}

// The two-class problem over all rows of g, on its computed kernel matrix.
struct Problem {
    SVMKernelMatrix matrix;
    SVMQPProblem problem;
    std::vector<double> y;
    std::vector<double> p;
    unsigned l;

    explicit Problem(Generated& g)
        : matrix(&g.settings, g.dataSet.get()), problem(g.dataSet.get(), &g.settings, &matrix), l(0) {
        matrix.Compute();
        for (std::size_t r = 0; r < g.dataSet->GetNumOfRows(); ++r) {
            const std::int16_t label = g.dataSet->GetRow(r)->target == 0.0 ? 1 : -1;
            problem.AddVariable(static_cast<int>(r), label);
            y.push_back(label);
        }
        p.assign(y.size(), -1.0);
        l = static_cast<unsigned>(y.size());
    }
};

// simd 0: the solver's plain loops; 1: its SIMD passes (the default).
void BM_SMOSolve(benchmark::State& state) {
    SVMSMOSolver::SetVectorPasses(state.range(1) != 0);
    Generated g(static_cast<int>(state.range(0)));
    Problem q(g);
    SVMQPProblem& problem = q.problem;
    const std::vector<double>& y = q.y;
    const std::vector<double>& p = q.p;
    const unsigned l = q.l;
    std::uint64_t iterations = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        SVMSMOSolver solver;
        std::vector<double> alpha(l, 0.0);
        double rho = 0;
        const AllocationCounter counter;
        solver.Solve(y, p, false, alpha, rho, g.settings.GetC(), g.settings.GetC(), g.settings.GetTolerance(),
                     g.settings.GetTau(), l, nullptr, &problem);
        allocations += counter.Allocations();
        iterations += solver.GetIterations();
        benchmark::DoNotOptimize(rho);
    }
    // The solver's vectors, sized once per Solve: the same count whatever the
    // number of iterations, so the loop allocates nothing.
    state.counters["allocs_per_solve"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["solver_iters"] = benchmark::Counter(
        static_cast<double>(iterations) / static_cast<double>(state.iterations()));
    state.counters["solver_iters_per_s"] =
        benchmark::Counter(static_cast<double>(iterations), benchmark::Counter::kIsRate);
    SVMSMOSolver::SetVectorPasses(true);
}

// One part of an iteration, on the arrays of the solved problem (its
// gradient and bounds): 0 reading a column of Q (strided through the packed
// triangle), 1 the gradient update fused with the first selection pass,
// 2 the second selection pass, 3 a column of Q evaluated beyond the
// diagonal through the SIMD blocks (the same values as part 0). Time per
// part and call.
void BM_IterationPart(benchmark::State& state) {
    Generated g(static_cast<int>(state.range(0)));
    // Decided at the problem's first column read, in the solve below.
    SVMQPProblem::SetColumnEvaluation(state.range(1) == 0   ? SVMQPProblem::ColumnEvaluation::Never
                                      : state.range(1) == 3 ? SVMQPProblem::ColumnEvaluation::Always
                                                            : SVMQPProblem::ColumnEvaluation::WherePays);
    Problem q(g);
    SVMSMOSolver solver;
    std::vector<double> alpha(q.l, 0.0);
    double rho = 0;
    solver.Solve(q.y, q.p, false, alpha, rho, g.settings.GetC(), g.settings.GetC(), g.settings.GetTolerance(),
                 g.settings.GetTau(), q.l, nullptr, &q.problem);
    SVMAlignedVector<double> G(solver.GetGradient().begin(), solver.GetGradient().end());
    SVMAlignedVector<double> sign(q.l), diagonal(q.l), qi(q.l), qj(q.l);
    SVMAlignedVector<std::uint8_t> up(q.l), down(q.l);
    for (unsigned k = 0; k < q.l; ++k) {
        const std::int32_t status = solver.GetAlphaStatus()[k];
        const bool positive = q.y[k] > 0;
        sign[k] = positive ? -1.0 : 1.0;
        up[k] = (positive ? status != SVMSMOSolver::UpperBound : status != SVMSMOSolver::LowerBound) ? 0xFF : 0;
        down[k] = (positive ? status != SVMSMOSolver::LowerBound : status != SVMSMOSolver::UpperBound) ? 0xFF : 0;
        diagonal[k] = q.problem.GetQD(static_cast<int>(k));
    }
    q.problem.GetQColumn(static_cast<int>(q.l / 2), q.l, qi.data());
    q.problem.GetQColumn(static_cast<int>(q.l / 3), q.l, qj.data());
    const SVMFirstPassResult first = SVMFirstPass(G.data(), sign.data(), up.data(), q.l);
    int column = 0;
    for (auto _ : state) {
        switch (state.range(1)) {
            case 0:
            case 3:
                // A different column each time, as the solver's pairs change.
                q.problem.GetQColumn(column, q.l, qi.data());
                column = (column + 7919) % static_cast<int>(q.l);
                break;
            case 1:
                // Steps of 0: G stays as it is, the pass does all its work.
                benchmark::DoNotOptimize(
                    SVMUpdateAndFirstPass(G.data(), qi.data(), qj.data(), 0.0, -0.0, sign.data(), up.data(), q.l));
                break;
            default:
                benchmark::DoNotOptimize(SVMSecondPass(G.data(), sign.data(), down.data(), diagonal.data(), qi.data(),
                                                       first.gmax, 1.0, 1.0, g.settings.GetTau(), q.l));
                break;
        }
        benchmark::ClobberMemory();
    }
    state.counters["variables"] = q.l;
    state.counters["evaluated"] = q.problem.EvaluatesColumns() ? 1 : 0;
    SVMQPProblem::SetColumnEvaluation(SVMQPProblem::ColumnEvaluation::WherePays);
}

}  // namespace

BENCHMARK(BM_KernelMatrixCompute)
    ->ArgsProduct({{2000, 8000}, {0, 1}})
    ->ArgNames({"n", "simd"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SparseKernelMatrixCompute)
    ->ArgsProduct({{5000}, {0, 1}})
    ->ArgNames({"n", "groups"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SMOSolve)
    ->ArgsProduct({{2000, 8000}, {0, 1}})
    ->ArgNames({"n", "simd"})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IterationPart)
    ->ArgsProduct({{8000, 16000}, {0, 1, 2, 3}})
    ->ArgNames({"n", "part"})
    ->Unit(benchmark::kMicrosecond)->UseRealTime();
