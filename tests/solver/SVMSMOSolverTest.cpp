#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interface/PollCountCancel.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "core/SVMKernelBlockCore.h"
#include "kernel/SVMKernelHolder.h"
#include "solver/SVMQPProblem.h"
#include "solver/SVMSMOSolver.h"
#include "support/TrainingHarness.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"

namespace {

using ZanSvm::ZanStatus;
namespace Code = ZanSvm::StatusCode;

// Remembers every pair the selection hands out.
class RecordingSolver : public SVMSMOSolver {
public:
    bool SelectWorkingSet(int& i, int& j) override {
        const bool optimal = SVMSMOSolver::SelectWorkingSet(i, j);
        if (!optimal) pairs.emplace_back(i, j);
        return optimal;
    }
    std::vector<std::pair<int, int>> pairs;
};

// A selection that claims a pair without a second member.
class BrokenSelectionSolver : public SVMSMOSolver {
public:
    bool SelectWorkingSet(int& i, int& j) override {
        i = 0;
        j = -1;
        return false;
    }
};

// The two one-dimensional cases 1 and -1 with the linear kernel and labels +1, -1: Q = [[1, 1], [1, 1]].
struct TwoPoints {
    harness::Training t;
    explicit TwoPoints(SVMConst::KernelFunctionType type = SVMConst::Linear) {
        t.settings.SetKernelType(type);
        t.settings.SetVarScaling(false);
        testdata::DataSet data;
        data.varList.Add(std::make_unique<ZanCatVar>("t", ZanRole::Target, testdata::ClassNames(2), false));
        data.varList.Add(std::make_unique<ZanContVar>("x", ZanRole::Predictor, -1, 1));
        data.records = {{0, 1}, {1, -1}};
        t.Prepare(std::move(data));
        t.SetUpTwoClasses();
    }
};

struct Result {
    ZanStatus status;
    std::vector<double> alpha;
    double rho;
};

Result SolveProblem(SVMSMOSolver& solver, harness::Training& t, double C, double eps = 0.001, bool shrinking = false,
           ZanQueryCancel* cancel = nullptr, double tau = 1e-12) {
    Result r{ZanStatus(), std::vector<double>(t.y.size(), 7.0), 99.0};
    r.status = solver.Solve(t.y, t.p, shrinking, r.alpha, r.rho, C, C, eps, tau, static_cast<unsigned>(t.y.size()),
                            cancel, t.problem.get());
    return r;
}

TEST(SVMSMOSolver, TwoVariableProblemFreeSolution) {
    TwoPoints f;
    EXPECT_DOUBLE_EQ(f.t.problem->GetQ(0, 1), 1.0);
    RecordingSolver solver;
    const Result r = SolveProblem(solver, f.t, 10.0);
    ASSERT_TRUE(r.status.IsOK());
    ASSERT_EQ(solver.pairs.size(), 1u);
    EXPECT_EQ(solver.pairs[0], std::make_pair(0, 1));
    EXPECT_EQ(solver.GetIterations(), 1u);
    EXPECT_DOUBLE_EQ(r.alpha[0], 0.5);
    EXPECT_DOUBLE_EQ(r.alpha[1], 0.5);
    EXPECT_DOUBLE_EQ(solver.GetGradient()[0], 0.0);
    EXPECT_DOUBLE_EQ(solver.GetGradient()[1], 0.0);
    EXPECT_EQ(solver.GetAlphaStatus(), (std::vector<std::int32_t>{SVMSMOSolver::Free, SVMSMOSolver::Free}));
    EXPECT_DOUBLE_EQ(r.rho, 0.0);
}

TEST(SVMSMOSolver, TwoVariableProblemClippedToBox) {
    TwoPoints f;
    RecordingSolver solver;
    const Result r = SolveProblem(solver, f.t, 0.25);
    ASSERT_TRUE(r.status.IsOK());
    EXPECT_EQ(solver.pairs.size(), 1u);
    EXPECT_DOUBLE_EQ(r.alpha[0], 0.25);
    EXPECT_DOUBLE_EQ(r.alpha[1], 0.25);
    EXPECT_DOUBLE_EQ(solver.GetGradient()[0], -0.5);
    EXPECT_DOUBLE_EQ(solver.GetGradient()[1], -0.5);
    EXPECT_EQ(solver.GetAlphaStatus(),
              (std::vector<std::int32_t>{SVMSMOSolver::UpperBound, SVMSMOSolver::UpperBound}));
    EXPECT_DOUBLE_EQ(r.rho, 0.0);  // (lb + ub) / 2 with lb = -0.5, ub = 0.5
}

TEST(SVMSMOSolver, ZeroCurvatureUsesTau) {
    // A kernel type without a kernel gives Q = 0: the step divides by tau and clips to the box.
    TwoPoints f(static_cast<SVMConst::KernelFunctionType>(7));
    RecordingSolver solver;
    const Result r = SolveProblem(solver, f.t, 10.0);
    ASSERT_TRUE(r.status.IsOK());
    EXPECT_EQ(solver.pairs.size(), 1u);
    EXPECT_DOUBLE_EQ(r.alpha[0], 10.0);
    EXPECT_DOUBLE_EQ(r.alpha[1], 10.0);
    EXPECT_TRUE(std::isfinite(r.rho));
    EXPECT_DOUBLE_EQ(r.rho, 0.0);
}

// Linear terms near the largest double (a regressor's targets of that size)
// give gradients whose sum overflows; rho is still their finite midpoint.
TEST(SVMSMOSolver, RhoOfGradientsNearTheLargestDoubleIsFinite) {
    TwoPoints f;
    f.t.p = {-1e308, 1e308};
    SVMSMOSolver solver;
    const Result r = SolveProblem(solver, f.t, 0.25);
    ASSERT_TRUE(r.status.IsOK());
    EXPECT_DOUBLE_EQ(r.rho, -1e308);
}

TEST(SVMSMOSolver, NoVariablesIsOptimalAtOnce) {
    TwoPoints f;
    f.t.problem->Clear();
    f.t.y.clear();
    f.t.p.clear();
    SVMSMOSolver solver;
    const Result r = SolveProblem(solver, f.t, 1.0);
    EXPECT_TRUE(r.status.IsOK());
    EXPECT_EQ(solver.GetIterations(), 0u);
    EXPECT_EQ(r.rho, 0.0);
}

// Non-finite linear terms can leave the selection without a pair although the
// stopping test fails; the solver must stop instead of reading index -1.
TEST(SVMSMOSolver, SelectionWithoutPairEndsAsOptimal) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> terms{{-inf, inf}, {nan, nan}, {nan, -1.0}};
    for (const auto& p : terms) {
        TwoPoints f;
        f.t.p = p;
        SVMSMOSolver solver;
        const Result r = SolveProblem(solver, f.t, 1.0);
        EXPECT_TRUE(r.status.IsOK());
        EXPECT_LE(solver.GetIterations(), 2u);
    }
    TwoPoints f;
    BrokenSelectionSolver broken;
    const Result r = SolveProblem(broken, f.t, 1.0);
    EXPECT_TRUE(r.status.IsOK());
    EXPECT_EQ(broken.GetIterations(), 0u);
    EXPECT_EQ(r.alpha, (std::vector<double>{0.0, 0.0}));
}

TEST(SVMSMOSolver, ShorterVectorsBoundTheVariables) {
    TwoPoints f;
    f.t.p.resize(1);
    std::vector<double> alpha(2, 7.0);
    double rho = 0;
    SVMSMOSolver solver;
    EXPECT_TRUE(solver.Solve(f.t.y, f.t.p, false, alpha, rho, 1, 1, 0.001, 1e-12, 2, nullptr, f.t.problem.get())
                    .IsOK());
    EXPECT_EQ(solver.GetAlpha().size(), 1u);
    EXPECT_EQ(alpha[1], 7.0);
}

TEST(SVMSMOSolver, MaximalViolatingPairFirstOrder) {
    TwoPoints f;
    SVMSMOSolver solver;
    SolveProblem(solver, f.t, 0.25);
    int i = -5, j = -5;
    // Both at the upper bound: optimal, i and j unwritten.
    EXPECT_TRUE(solver.SelectMaximalViolatingPair(i, j));
    EXPECT_EQ(i, -5);
    SVMSMOSolver fresh;
    TwoPoints g;
    g.t.p = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    SolveProblem(fresh, g.t, 1.0);
    EXPECT_TRUE(fresh.SelectMaximalViolatingPair(i, j));
}

// Remembers both selections' answers at the start of a solve.
class FirstSelections : public SVMSMOSolver {
public:
    bool SelectWorkingSet(int& i, int& j) override {
        if (!seen) {
            seen = true;
            firstOrderOptimal = SelectMaximalViolatingPair(firstOrder.first, firstOrder.second);
            secondOrderOptimal = SVMSMOSolver::SelectWorkingSet(secondOrder.first, secondOrder.second);
            i = secondOrder.first;
            j = secondOrder.second;
            return secondOrderOptimal;
        }
        return SVMSMOSolver::SelectWorkingSet(i, j);
    }
    bool seen = false;
    bool firstOrderOptimal = true;
    bool secondOrderOptimal = true;
    std::pair<int, int> firstOrder{-5, -5};
    std::pair<int, int> secondOrder{-5, -5};
};

// Cases 1, 1, -1, -1 with labels +1, +1, -1, -1 and the linear kernel: Q is all
// ones and every gradient is -1, so each selection meets ties in both passes.
// The second-order rule takes the later index (1, then 3, with curvature 4),
// the first-order rule the earlier one (0 and 2).
TEST(SVMSMOSolver, SelectionTieRules) {
    harness::Training t;
    t.settings.SetKernelType(SVMConst::Linear);
    t.settings.SetVarScaling(false);
    testdata::DataSet data;
    data.varList.Add(std::make_unique<ZanCatVar>("t", ZanRole::Target, testdata::ClassNames(2), false));
    data.varList.Add(std::make_unique<ZanContVar>("x", ZanRole::Predictor, -1, 1));
    data.records = {{0, 1}, {0, 1}, {1, -1}, {1, -1}};
    t.Prepare(std::move(data));
    t.SetUpTwoClasses();
    ASSERT_EQ(t.y, (std::vector<double>{1, 1, -1, -1}));
    FirstSelections solver;
    ASSERT_TRUE(SolveProblem(solver, t, 10.0).status.IsOK());
    EXPECT_FALSE(solver.secondOrderOptimal);
    EXPECT_EQ(solver.secondOrder, std::make_pair(1, 3));
    EXPECT_FALSE(solver.firstOrderOptimal);
    EXPECT_EQ(solver.firstOrder, std::make_pair(0, 2));
}

// Hands out the pair (0, 1) for a fixed number of iterations and notes the
// iteration of every Shrink call.
class ForcedPairSolver : public SVMSMOSolver {
public:
    explicit ForcedPairSolver(std::uint64_t steps) : fSteps(steps) {}
    bool SelectWorkingSet(int& i, int& j) override {
        if (fCalls++ >= fSteps) return true;
        i = 0;
        j = 1;
        return false;
    }
    void Shrink() override { shrinkAt.push_back(GetIterations()); }
    std::vector<std::uint64_t> shrinkAt;

private:
    std::uint64_t fSteps;
    std::uint64_t fCalls = 0;
};

// The shrinking period is the variable count, but at most 1000 iterations.
TEST(SVMSMOSolver, ShrinkPeriodIsVariableCountAtMostAThousand) {
    struct Case {
        unsigned l;
        bool shrinking;
        std::uint64_t steps;
        std::vector<std::uint64_t> shrinkAt;
    };
    for (const Case& c : {Case{7, true, 20, {7, 14}}, Case{1500, true, 2500, {1000, 2000}},
                          Case{1500, false, 2500, {}}, Case{1000, true, 2000, {1000, 2000}}}) {
        // Q = 0 and a large tau: every forced step moves the pair a little
        // and none reaches the optimum, so none leaves the pair unchanged.
        TwoPoints f(static_cast<SVMConst::KernelFunctionType>(7));
        f.t.problem->Clear();
        f.t.y.clear();
        f.t.p.clear();
        for (unsigned k = 0; k < c.l; ++k) {  // variables share the two rows
            const std::int16_t label = k % 2 == 0 ? 1 : -1;
            f.t.problem->AddVariable(static_cast<int>(k % 2), label);
            f.t.y.push_back(label);
            f.t.p.push_back(-1.0);
        }
        ForcedPairSolver solver(c.steps);
        ASSERT_TRUE(SolveProblem(solver, f.t, 10.0, 0.001, c.shrinking, nullptr, 1e6).status.IsOK());
        EXPECT_EQ(solver.GetIterations(), c.steps);
        EXPECT_EQ(solver.shrinkAt, c.shrinkAt) << c.l;
    }
}

// Two overlapping classes in a few dimensions, so that the solve takes many iterations.
void Blobs(harness::Training& t, int perClass, SVMConst::KernelFunctionType type, double separation,
           double spread) {
    t.settings.SetKernelType(type);
    t.settings.SetGamma(0.5);
    t.Prepare(testdata::Blobs(2, perClass, 3, separation, spread, 21));
    t.SetUpTwoClasses();
}

// Checks the optimality conditions from scratch: box, equality constraint and
// the maximal violation of the recomputed gradient.
void ExpectKKT(const harness::Training& t, const std::vector<double>& alpha, double rho, double C, double eps) {
    const std::size_t l = t.y.size();
    double balance = 0;
    std::vector<double> G(l);
    for (std::size_t a = 0; a < l; ++a) {
        EXPECT_GE(alpha[a], 0.0) << a;
        EXPECT_LE(alpha[a], C) << a;
        balance += t.y[a] * alpha[a];
        G[a] = t.p[a];
        for (std::size_t b = 0; b < l; ++b) G[a] += t.problem->GetQ(static_cast<int>(a), static_cast<int>(b)) * alpha[b];
    }
    EXPECT_NEAR(balance, 0.0, 1e-9 * std::max(1.0, C * static_cast<double>(l)));
    double up = -DBL_MAX;   // max of -y G over variables that may grow in the y direction
    double low = DBL_MAX;   // min of -y G over variables that may shrink
    const double tol = 1e-12 * C;
    for (std::size_t a = 0; a < l; ++a) {
        const double v = -t.y[a] * G[a];
        const bool atUpper = alpha[a] >= C - tol;
        const bool atLower = alpha[a] <= tol;
        const bool canUp = t.y[a] > 0 ? !atUpper : !atLower;
        const bool canDown = t.y[a] > 0 ? !atLower : !atUpper;
        if (canUp) up = std::max(up, v);
        if (canDown) low = std::min(low, v);
        // Free variables sit on the decision boundary: y G = rho within the tolerance.
        if (!atUpper && !atLower) {
            EXPECT_NEAR(t.y[a] * G[a], rho, eps) << a;
        }
    }
    EXPECT_LT(up - low, eps + 1e-9);
}

struct KKTCase {
    const char* name;
    SVMConst::KernelFunctionType type;
    double separation, spread, C;
    int perClass;
    bool separable;
};

class SVMSMOSolverKKT : public ::testing::TestWithParam<KKTCase> {};

TEST_P(SVMSMOSolverKKT, SolutionIsOptimal) {
    const KKTCase& c = GetParam();
    harness::Training t;
    Blobs(t, c.perClass, c.type, c.separation, c.spread);
    SVMSMOSolver solver;
    const double eps = 0.001;
    const Result r = SolveProblem(solver, t, c.C, eps);
    ASSERT_TRUE(r.status.IsOK());
    EXPECT_GT(solver.GetIterations(), 1u);
    ExpectKKT(t, r.alpha, r.rho, c.C, eps);
    if (!c.separable) return;
    // The decision function sum_m y_m alpha_m K(m, k) - rho separates the training cases.
    const std::size_t l = t.y.size();
    for (std::size_t k = 0; k < l; ++k) {
        double f = -r.rho;
        for (std::size_t m = 0; m < l; ++m) f += t.y[m] * r.alpha[m] * t.problem->GetK(static_cast<int>(m), static_cast<int>(k));
        EXPECT_GT(t.y[k] * f, 0.0) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SVMSMOSolverKKT,
                         ::testing::Values(KKTCase{"LinearSeparable", SVMConst::Linear, 4.0, 0.5, 100.0, 20, true},
                                           KKTCase{"RBFSeparable", SVMConst::RBF, 4.0, 0.5, 10.0, 20, true},
                                           KKTCase{"RBFOverlapping", SVMConst::RBF, 1.0, 1.0, 1.0, 30, false},
                                           KKTCase{"PolynomialOverlapping", SVMConst::Polynomial, 1.0, 1.0, 0.5,
                                                   30, false}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(SVMSMOSolver, RegressionDoubledProblemIsOptimal) {
    harness::Training t;
    t.settings.SetModelType(SVMConst::EpsilonSVR);
    t.settings.SetGamma(0.5);
    t.Prepare(testdata::LinearRegression(25, 2, 1.0, 0.5));
    ASSERT_TRUE(t.problem->SetUpRegression().IsOK());
    const std::size_t n = t.dataSet->GetNumOfRows();
    const double tube = 0.1;
    for (std::size_t k = 0; k < 2 * n; ++k) {
        const double z = t.dataSet->GetRow(k % n)->target;
        t.y.push_back(k < n ? 1.0 : -1.0);
        t.p.push_back(k < n ? tube - z : tube + z);
    }
    SVMSMOSolver solver;
    const Result r = SolveProblem(solver, t, 2.0, 0.001);
    ASSERT_TRUE(r.status.IsOK());
    ExpectKKT(t, r.alpha, r.rho, 2.0, 0.001);
}

TEST(SVMSMOSolver, LabelsWithinToleranceCountAsEqual) {
    harness::Training exact;
    Blobs(exact, 15, SVMConst::RBF, 1.0, 1.0);
    harness::Training near;
    Blobs(near, 15, SVMConst::RBF, 1.0, 1.0);
    for (double& v : near.y) v += v > 0 ? 4e-7 : -4e-7;
    SVMSMOSolver a, b;
    const Result ra = SolveProblem(a, exact, 1.0);
    const Result rb = SolveProblem(b, near, 1.0);
    ASSERT_TRUE(ra.status.IsOK() && rb.status.IsOK());
    for (std::size_t k = 0; k < ra.alpha.size(); ++k) EXPECT_NEAR(ra.alpha[k], rb.alpha[k], 1e-3) << k;
    EXPECT_NEAR(ra.rho, rb.rho, 1e-3);
}

TEST(SVMSMOSolver, ShrinkingCallsShrinkPeriodicallyAndChangesNothing) {
    harness::Training t;
    // Heavily overlapping classes with a large C need many steps per variable.
    Blobs(t, 15, SVMConst::RBF, 0.5, 1.0);
    const std::size_t l = t.y.size();
    SVMSMOSolver plain, shrinking;
    const Result rp = SolveProblem(plain, t, 1000.0, 1e-6, false);
    const Result rs = SolveProblem(shrinking, t, 1000.0, 1e-6, true);
    ASSERT_GE(plain.GetIterations(), 2 * l) << "problem too easy to see the period";
    EXPECT_EQ(plain.GetShrinkCalls(), 0u);
    EXPECT_EQ(shrinking.GetShrinkCalls(), shrinking.GetIterations() / l);
    EXPECT_EQ(rp.alpha, rs.alpha);
    EXPECT_EQ(rp.rho, rs.rho);
    EXPECT_EQ(plain.GetIterations(), shrinking.GetIterations());
}

// Poll points: one at the start of every iteration, one after the loop.
TEST(SVMSMOSolver, CancellationAtEveryPollPoint) {
    harness::Training t;
    Blobs(t, 15, SVMConst::RBF, 1.0, 1.0);
    SVMSMOSolver reference;
    ASSERT_TRUE(SolveProblem(reference, t, 1.0).status.IsOK());
    const std::uint64_t iters = reference.GetIterations();
    ASSERT_GT(iters, 3u);
    struct Case {
        std::size_t cancelAt;
        std::uint64_t iterations;
    };
    // iters + 1: the poll before the selection that would report optimal; iters + 2: after the loop.
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{4, 3}, Case{iters + 1, iters}, Case{iters + 2, iters}}) {
        PollCountCancel cancel(c.cancelAt);
        SVMSMOSolver solver;
        const Result r = SolveProblem(solver, t, 1.0, 0.001, false, &cancel);
        EXPECT_EQ(r.status, ZanStatus(Code::Cancelled, false)) << c.cancelAt;
        EXPECT_EQ(solver.GetIterations(), c.iterations) << c.cancelAt;
        EXPECT_EQ(cancel.GetPolls(), c.cancelAt);
        // The caller's values stay as they were.
        EXPECT_EQ(r.alpha, std::vector<double>(t.y.size(), 7.0));
        EXPECT_EQ(r.rho, 99.0);
    }
    PollCountCancel never(0);
    SVMSMOSolver solver;
    EXPECT_TRUE(SolveProblem(solver, t, 1.0, 0.001, false, &never).status.IsOK());
    EXPECT_EQ(never.GetPolls(), iters + 2);
}

TEST(SVMSMOSolver, CancellationStaysSetAfterHostForgetsIt) {
    harness::Training t;
    Blobs(t, 15, SVMConst::RBF, 1.0, 1.0);
    harness::OneShotCancel cancel(3);
    SVMSMOSolver solver;
    const Result r = SolveProblem(solver, t, 1.0, 0.001, false, &cancel);
    EXPECT_EQ(r.status.GetErrorCode(), Code::Cancelled);
    EXPECT_EQ(solver.GetIterations(), 2u);
    EXPECT_EQ(r.alpha, std::vector<double>(t.y.size(), 7.0));
}

}  // namespace

namespace {

// The solver as the algorithm states it: every matrix value through GetQ and
// GetQD, the selection's two passes and the gradient update as plain loops.
// The solver's own loops read each column once and fuse passes; both must
// take the same steps and give the same bits.
struct PlainResult {
    std::vector<double> alpha;
    double rho = 0;
    std::uint64_t iterations = 0;
};

// Bit for bit: EXPECT_EQ on doubles would let -0 equal 0.
void ExpectSameBits(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0);
}

PlainResult PlainSolve(const SVMQPProblem& q, const std::vector<double>& y, const std::vector<double>& p, double C,
                       double eps, double tau) {
    const std::size_t l = y.size();
    std::vector<double> a(l, 0.0), G(p);
    const auto up = [&](std::size_t k) { return y[k] > 0 ? a[k] < C : a[k] > 0; };
    const auto down = [&](std::size_t k) { return y[k] > 0 ? a[k] > 0 : a[k] < C; };
    PlainResult r;
    while (true) {
        double Gmax = -DBL_MAX, Gmin = DBL_MAX, best = DBL_MAX;
        int i = -1, j = -1;
        for (std::size_t t = 0; t < l; ++t) {
            if (up(t) && -y[t] * G[t] >= Gmax) {
                Gmax = -y[t] * G[t];
                i = static_cast<int>(t);
            }
        }
        if (i < 0) break;
        for (std::size_t t = 0; t < l; ++t) {
            if (!down(t)) continue;
            const int s = static_cast<int>(t);
            const double d = Gmax + y[t] * G[t];
            Gmin = std::min(Gmin, -y[t] * G[t]);
            if (!(d > 0)) continue;
            const double curv = q.GetQ(i, i) + q.GetQD(s) - 2 * y[i] * y[t] * q.GetQ(i, s);
            const double gain = curv > 0 ? d * d / curv : d * d / tau;
            if (-gain <= best) {
                best = -gain;
                j = s;
            }
        }
        if (Gmax - Gmin < eps || j < 0) break;
        const double oi = a[i], oj = a[j];
        if (y[i] == y[j]) {
            double curv = q.GetQ(i, i) + q.GetQ(j, j) - 2 * q.GetQ(i, j);
            if (!(curv > 0)) curv = tau;
            const double s = oi + oj, delta = (G[j] - G[i]) / curv;
            a[i] += delta;
            a[j] -= delta;
            if (s > C) {
                if (a[i] > C) { a[i] = C; a[j] = s - C; }
            } else if (a[j] < 0) { a[j] = 0; a[i] = s; }
            if (s > C) {
                if (a[j] > C) { a[j] = C; a[i] = s - C; }
            } else if (a[i] < 0) { a[i] = 0; a[j] = s; }
        } else {
            double curv = q.GetQ(i, i) + q.GetQ(j, j) + 2 * q.GetQ(i, j);
            if (!(curv > 0)) curv = tau;
            const double diff = oi - oj, delta = (-G[i] - G[j]) / curv;
            a[i] += delta;
            a[j] += delta;
            if (diff > 0) {
                if (a[j] < 0) { a[j] = 0; a[i] = diff; }
            } else if (a[i] < 0) { a[i] = 0; a[j] = -diff; }
            if (diff > 0) {
                if (a[i] > C) { a[i] = C; a[j] = C - diff; }
            } else if (a[j] > C) { a[j] = C; a[i] = C + diff; }
        }
        const double di = a[i] - oi, dj = a[j] - oj;
        for (std::size_t t = 0; t < l; ++t) {
            const int s = static_cast<int>(t);
            G[t] += q.GetQ(i, s) * di + q.GetQ(j, s) * dj;
        }
        ++r.iterations;
    }
    double ub = DBL_MAX, lb = -DBL_MAX, sum = 0;
    int free = 0;
    for (std::size_t k = 0; k < l; ++k) {
        const double v = y[k] * G[k];
        if (a[k] >= C) {
            if (y[k] > 0) lb = std::max(lb, v); else ub = std::min(ub, v);
        } else if (a[k] <= 0) {
            if (y[k] > 0) ub = std::min(ub, v); else lb = std::max(lb, v);
        } else {
            sum += v;
            ++free;
        }
    }
    r.rho = free > 0 ? sum / free : (lb + ub) * 0.5;
    r.alpha = a;
    return r;
}

}  // namespace

// Restores the SIMD passes on every instruction set however a test ends.
struct PassesGuard {
    ~PassesGuard() {
        SVMSMOSolver::SetVectorPasses(true);
        SVMKernelBlockCore::UseTarget(0);
        SVMQPProblem::SetColumnEvaluation(SVMQPProblem::ColumnEvaluation::WherePays);
    }
};

// The solver's plain loops, then its SIMD passes on every instruction set this processor runs.
std::vector<std::pair<std::string, bool>> PassVariants() {
    std::vector<std::pair<std::string, bool>> variants{{"plain loops", false}};
    for (std::int64_t target : SVMKernelBlockCore::AvailableTargets()) {
        variants.emplace_back(SVMKernelBlockCore::TargetName(target), true);
    }
    return variants;
}

void UsePasses(const std::pair<std::string, bool>& variant) {
    SVMSMOSolver::SetVectorPasses(variant.second);
    for (std::int64_t target : SVMKernelBlockCore::AvailableTargets()) {
        if (variant.second && SVMKernelBlockCore::TargetName(target) == variant.first) {
            SVMKernelBlockCore::UseTarget(target);
        }
    }
}

// Classifier pairs whose rows interleave (the strided and the contiguous part
// of every column), a regression problem whose variables share rows, and
// ties in both selection passes; the plain loops and the SIMD passes on
// every instruction set (a count of variables that is no multiple of the
// lanes too), with the columns read or evaluated beyond the diagonal, all
// at zero tolerance.
TEST(SVMSMOSolver, ColumnReadsGiveTheSameStepsAsPlainReads) {
    PassesGuard restore;
    struct Case {
        const char* what;
        SVMConst::KernelFunctionType kernel;
        int perClass;
        double separation, C, eps;
        bool regression;
    };
    for (const Case& c : {Case{"RBF overlapping", SVMConst::RBF, 60, 0.8, 1.0, 1e-3, false},
                          Case{"RBF, large C, small eps", SVMConst::RBF, 40, 0.5, 100.0, 1e-6, false},
                          Case{"polynomial", SVMConst::Polynomial, 40, 1.0, 0.5, 1e-3, false},
                          Case{"linear, separable", SVMConst::Linear, 30, 4.0, 10.0, 1e-3, false},
                          Case{"RBF, 74 variables", SVMConst::RBF, 37, 0.8, 1.0, 1e-3, false},
                          Case{"regression", SVMConst::RBF, 50, 0.0, 2.0, 1e-3, true}}) {
        SCOPED_TRACE(c.what);
        harness::Training t;
        if (c.regression) {
            t.settings.SetModelType(SVMConst::EpsilonSVR);
            t.settings.SetGamma(0.5);
            t.Prepare(testdata::LinearRegression(c.perClass, 2, 1.0, 0.5));
            ASSERT_TRUE(t.problem->SetUpRegression().IsOK());
            const std::size_t n = t.dataSet->GetNumOfRows();
            for (std::size_t k = 0; k < 2 * n; ++k) {
                const double z = t.dataSet->GetRow(k % n)->target;
                t.y.push_back(k < n ? 1.0 : -1.0);
                t.p.push_back(k < n ? 0.1 - z : 0.1 + z);
            }
        } else {
            Blobs(t, c.perClass, c.kernel, c.separation, 1.0);
        }
        const PlainResult plain = PlainSolve(*t.problem, t.y, t.p, c.C, c.eps, 1e-12);
        for (const auto& variant : PassVariants()) {
            SCOPED_TRACE(variant.first);
            UsePasses(variant);
            for (const auto mode : {SVMQPProblem::ColumnEvaluation::Never, SVMQPProblem::ColumnEvaluation::Always}) {
                SCOPED_TRACE(mode == SVMQPProblem::ColumnEvaluation::Always ? "evaluated" : "read");
                SVMQPProblem::SetColumnEvaluation(mode);
                t.problem->AddVariable(0, 1);  // a change of the variables: the next read decides anew
                if (c.regression) {
                    ASSERT_TRUE(t.problem->SetUpRegression().IsOK());
                } else {
                    t.SetUpTwoClasses();
                }
                EXPECT_EQ(t.problem->EvaluatesColumns(), mode == SVMQPProblem::ColumnEvaluation::Always);
                for (bool shrinking : {false, true}) {
                    SVMSMOSolver solver;
                    const Result r = SolveProblem(solver, t, c.C, c.eps, shrinking);
                    ASSERT_TRUE(r.status.IsOK());
                    EXPECT_GT(solver.GetIterations(), 10u);
                    EXPECT_EQ(solver.GetIterations(), plain.iterations);
                    ExpectSameBits(r.alpha, plain.alpha);
                    ExpectSameBits({r.rho}, {plain.rho});
                }
            }
        }
    }
    // Every variable ties with every other in both passes.
    harness::Training t;
    t.settings.SetKernelType(SVMConst::Linear);
    t.settings.SetVarScaling(false);
    testdata::DataSet data;
    data.varList.Add(std::make_unique<ZanCatVar>("t", ZanRole::Target, testdata::ClassNames(2), false));
    data.varList.Add(std::make_unique<ZanContVar>("x", ZanRole::Predictor, -1, 1));
    for (int k = 0; k < 12; ++k) {
        data.records.push_back(k % 2 == 0 ? ZanCommon::Record({0, 1}) : ZanCommon::Record({1, -1}));
    }
    t.Prepare(std::move(data));
    t.SetUpTwoClasses();
    const PlainResult plain = PlainSolve(*t.problem, t.y, t.p, 0.3, 1e-3, 1e-12);
    for (const auto& variant : PassVariants()) {
        SCOPED_TRACE(variant.first);
        UsePasses(variant);
        SVMSMOSolver solver;
        const Result r = SolveProblem(solver, t, 0.3);
        ASSERT_TRUE(r.status.IsOK());
        EXPECT_GT(solver.GetIterations(), 1u);
        EXPECT_EQ(solver.GetIterations(), plain.iterations);
        ExpectSameBits(r.alpha, plain.alpha);
        ExpectSameBits({r.rho}, {plain.rho});
    }
}

// A step that moves neither variable would be repeated for ever; the limit
// on iterations catches steps that move by rounding errors for ever. Both end
// the solve with 150017 and leave the caller's values as they were.
TEST(SVMSMOSolver, StepsThatCannotReachTheToleranceEndTheSolve) {
    harness::Training t;
    Blobs(t, 15, SVMConst::RBF, 1.0, 1.0);
    SVMSMOSolver reference;
    ASSERT_TRUE(SolveProblem(reference, t, 1.0).status.IsOK());
    ASSERT_GT(reference.GetIterations(), 5u);
    SVMSMOSolver limited;
    limited.SetMaxIterations(5);
    const Result capped = SolveProblem(limited, t, 1.0);
    EXPECT_EQ(capped.status, ZanStatus(Code::ToleranceNotReached, false));
    EXPECT_EQ(limited.GetIterations(), 5u);
    EXPECT_EQ(capped.alpha, std::vector<double>(t.y.size(), 7.0));
    EXPECT_EQ(capped.rho, 99.0);
    // A limit the solve does not reach changes nothing.
    SVMSMOSolver roomy;
    roomy.SetMaxIterations(reference.GetIterations());
    const Result full = SolveProblem(roomy, t, 1.0);
    EXPECT_TRUE(full.status.IsOK());
    EXPECT_EQ(full.alpha, reference.GetAlpha());
    // The cap bounds iterations x l, between 50 l and 10,000,000 iterations.
    EXPECT_EQ(SVMSMOSolver::DefaultMaxIterations(8), 10000000u);
    EXPECT_EQ(SVMSMOSolver::DefaultMaxIterations(200), 2500000u);
    EXPECT_EQ(SVMSMOSolver::DefaultMaxIterations(4000), 200000u);
    EXPECT_EQ(SVMSMOSolver::DefaultMaxIterations(200000), 10000000u);

    // The forced pair (0, 1) is optimal after the first step; the second
    // changes nothing and stops the solve.
    TwoPoints f;
    ForcedPairSolver forced(1000);
    const Result stuck = SolveProblem(forced, f.t, 10.0);
    EXPECT_EQ(stuck.status, ZanStatus(Code::ToleranceNotReached, false));
    EXPECT_EQ(forced.GetIterations(), 1u);
    EXPECT_EQ(stuck.alpha, (std::vector<double>{7.0, 7.0}));
}

namespace {

// A tolerance of 0 is never met: once the solution is as good as doubles
// allow, the steps only move rounding errors. The objective then stops
// falling, and the solve ends within two windows of 10,000 iterations
// instead of running on to the iteration cap (8,333,333 for 60 variables).
TEST(SVMSMOSolver, StepsThatOnlyMoveRoundingErrorsEndTheSolve) {
    harness::Training t;
    Blobs(t, 30, SVMConst::RBF, 1.0, 1.0);
    SVMSMOSolver solver;
    const Result r = SolveProblem(solver, t, 1.0, 0.0);
    EXPECT_EQ(r.status, ZanStatus(Code::ToleranceNotReached, false));
    // The first window compares with the start; the second finds no fall.
    EXPECT_EQ(solver.GetIterations(), 20000u);
    EXPECT_EQ(r.alpha, std::vector<double>(t.y.size(), 7.0));
}

}  // namespace
