#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "classifier/SVMSigmoidFit.h"
#include "interface/StatusCodes.h"
#include "interface/ZanQueryCancel.h"

namespace {

// Answers true from its cancelAt-th poll on (never when cancelAt is 0).
class FitCancel : public ZanQueryCancel {
public:
    explicit FitCancel(int cancelAt) : cancelAt_(cancelAt) {}
    bool IsCancelled() override { return ++polls_ >= cancelAt_ && cancelAt_ > 0; }
    int polls() const { return polls_; }

private:
    int cancelAt_;
    int polls_ = 0;
};

struct Points {
    std::vector<double> f;
    std::vector<double> y;
    void Add(double value, double label, int times = 1) {
        for (int k = 0; k < times; ++k) {
            f.push_back(value);
            y.push_back(label);
        }
    }
    unsigned n() const { return static_cast<unsigned>(f.size()); }
};

struct FitResult {
    ZanSvm::ZanStatus status;
    double a;
    double b;
    unsigned iterations;
};

constexpr double kUnwritten = 12345.0;

FitResult RunFit(const Points& pts, ZanQueryCancel* cancel = nullptr) {
    SVMSigmoidFit fit(cancel);
    FitResult r{ZanSvm::ZanStatus(), kUnwritten, kUnwritten, 0};
    r.status = fit.Fit(pts.f.data(), pts.y.data(), pts.n(), r.a, r.b);
    r.iterations = fit.GetIterations();
    return r;
}

// Gradient of the fitted objective, computed independently of the fit.
void Gradient(const Points& pts, double a, double b, double& gA, double& gB) {
    double p1 = 0, p0 = 0;
    for (double l : pts.y) (l > 0 ? p1 : p0) += 1.0;
    const double hi = (p1 + 1) / (p1 + 2), lo = 1 / (p0 + 2);
    gA = gB = 0.0;
    for (std::size_t k = 0; k < pts.f.size(); ++k) {
        const double prob = 1.0 / (1.0 + std::exp(pts.f[k] * a + b));
        const double d = (pts.y[k] > 0 ? hi : lo) - prob;
        gA += pts.f[k] * d;
        gB += d;
    }
}

TEST(SVMSigmoidFit, PriorsGiveTheStartPoint) {
    Points pts;
    pts.Add(1.0, 1.0, 3);
    pts.Add(-1.0, -1.0, 5);
    FitCancel cancel(1);  // stop before the first Newton step
    const FitResult r = RunFit(pts, &cancel);
    EXPECT_TRUE(r.status.IsOK());
    EXPECT_EQ(r.iterations, 0u);
    EXPECT_EQ(r.a, 0.0);
    EXPECT_DOUBLE_EQ(r.b, std::log(6.0 / 4.0));
}

// With every decision value 0 only B matters; its optimum matches the mean
// target (3 hi + 5 lo) / 8 with hi = 0.8 and lo = 1/7.
TEST(SVMSigmoidFit, TargetsAreTheRegularisedPriors) {
    Points pts;
    pts.Add(0.0, 1.0, 3);
    pts.Add(0.0, -1.0, 5);
    const FitResult r = RunFit(pts);
    ASSERT_TRUE(r.status.IsOK());
    EXPECT_EQ(r.a, 0.0);
    const double meanTarget = (3 * 0.8 + 5.0 / 7.0) / 8.0;
    EXPECT_NEAR(r.b, std::log(1.0 / meanTarget - 1.0), 1e-5);
}

TEST(SVMSigmoidFit, SymmetricPairFitsMinusLnTwo) {
    Points pts;
    pts.Add(-1.0, -1.0);
    pts.Add(1.0, 1.0);
    const FitResult r = RunFit(pts);
    ASSERT_TRUE(r.status.IsOK());
    // P(class i | f = 1) = hi = 2/3.
    EXPECT_NEAR(r.a, -std::log(2.0), 1e-5);
    EXPECT_NEAR(r.b, 0.0, 1e-5);
}

TEST(SVMSigmoidFit, ResultIsAStationaryPoint) {
    Points pts;
    const double values[] = {-2.1, -1.3, -0.7, -0.2, 0.1, 0.4, 0.9, 1.6, 2.4, -0.4, 0.6, 1.1};
    const double labels[] = {-1, -1, -1, 1, -1, 1, 1, 1, 1, 1, -1, 1};
    for (int k = 0; k < 12; ++k) pts.Add(values[k], labels[k]);
    FitCancel counter(0);
    const FitResult r = RunFit(pts, &counter);
    ASSERT_TRUE(r.status.IsOK());
    EXPECT_EQ(counter.polls(), static_cast<int>(r.iterations));  // one poll per iteration
    double gA = 0, gB = 0;
    Gradient(pts, r.a, r.b, gA, gB);
    EXPECT_LT(std::fabs(gA), 1e-5);
    EXPECT_LT(std::fabs(gB), 1e-5);
    EXPECT_LT(r.a, 0.0);  // larger decision values mean class i
}

// In the second iteration the Newton step overshoots and the trial steps
// halve down to 1/128: step 1/64 lowers the objective by 0.0147, which meets a
// bound scaled by the step (0.0005) but not the fixed bound (0.0333).
TEST(SVMSigmoidFit, LineSearchBoundIsNotScaledByTheStep) {
    Points pts;
    pts.Add(25.0, 1.0, 2);
    pts.Add(0.0, -1.0, 39);
    FitCancel afterTwoSteps(3);
    const FitResult partial = RunFit(pts, &afterTwoSteps);
    ASSERT_TRUE(partial.status.IsOK());
    EXPECT_EQ(partial.iterations, 2u);
    EXPECT_NEAR(partial.a, -0.239102, 1e-5);
    EXPECT_NEAR(partial.b, 3.29178, 1e-5);

    const FitResult full = RunFit(pts);
    ASSERT_TRUE(full.status.IsOK());
    EXPECT_EQ(full.iterations, 7u);
    EXPECT_NEAR(full.a, -0.1915, 1e-4);
}

// At 1e6 the objective reaches its floor one step before the gradient test
// passes; that step ties the bound exactly and must be accepted.
TEST(SVMSigmoidFit, TrialEqualToTheBoundIsAccepted) {
    Points pts;
    pts.Add(-1e6, -1.0);
    pts.Add(1e6, 1.0);
    const FitResult r = RunFit(pts);
    ASSERT_TRUE(r.status.IsOK()) << r.status.GetErrorCode();
    EXPECT_EQ(r.iterations, 5u);
    EXPECT_NEAR(r.a * 1e6, -std::log(2.0), 1e-6);
}

// When the Newton step promises a decrease below the rounding error of the
// objective, no trial step can show it: the fit has converged as far as
// double precision can tell and keeps its parameters, although the gradient
// is still above the tolerance. Decision values of order 1e7 get there after
// two steps; so do 10000 noisy decision values, whose gradient sums 10000
// terms (the size at which builds with probabilities used to fail).
TEST(SVMSigmoidFit, StepBelowTheObjectivesRoundingErrorHasConverged) {
    Points huge;
    const double labels[] = {-1, 1, 1, -1, 1, -1};
    for (int k = 0; k < 6; ++k) huge.Add(1e7 * (k - 2.5), labels[k]);
    Points many;
    std::uint64_t state = 34;
    const auto uniform = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    for (unsigned k = 0; k < 10000; ++k) {
        const double y = k % 2 == 0 ? 1.0 : -1.0;
        const double noise = (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.7;
        many.Add((uniform() < 0.3 ? -y : y) * 1.5 + noise, y);
    }
    struct Case {
        const char* what;
        const Points& points;
        unsigned iterations;
    };
    for (const Case& c : {Case{"values of 1e7", huge, 3}, Case{"10000 values", many, 8}}) {
        SCOPED_TRACE(c.what);
        const FitResult r = RunFit(c.points);
        EXPECT_TRUE(r.status.IsOK()) << r.status.GetErrorCode();
        EXPECT_EQ(r.iterations, c.iterations);
        double gA = 0, gB = 0;
        Gradient(c.points, r.a, r.b, gA, gB);
        EXPECT_GT(std::max(std::fabs(gA), std::fabs(gB)), 1e-5) << "the gradient test alone would have stopped";
        EXPECT_TRUE(std::isfinite(r.a) && std::isfinite(r.b));
    }
}

// Tiny decision values make sigma dominate the Hessian and the steps short.
TEST(SVMSigmoidFit, IterationLimitDecidesBetweenSuccessAndFailure) {
    struct Case {
        double value;
        long code;
    };
    const Case cases[] = {{0.0115, ZanSvm::StatusCode::FitNotConverged}, {0.01168, ZanSvm::StatusCode::OK}};
    for (const Case& c : cases) {
        Points pts;
        pts.Add(-c.value, -1.0);
        pts.Add(c.value, 1.0);
        const FitResult r = RunFit(pts);
        EXPECT_EQ(r.status.GetErrorCode(), c.code) << c.value;
        EXPECT_EQ(r.iterations, 100u) << c.value;  // the last one converged, or none did
        if (c.code == ZanSvm::StatusCode::OK) {
            EXPECT_TRUE(r.status.IsOK());
            EXPECT_LT(r.a, -50.0);
        } else {
            EXPECT_TRUE(r.status.IsError());
            EXPECT_EQ(r.a, kUnwritten);
            EXPECT_EQ(r.b, kUnwritten);
        }
    }
}

TEST(SVMSigmoidFit, NonFiniteDecisionValuesFailWithoutWriting) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        Points pts;
        pts.Add(-1.0, -1.0);
        pts.Add(bad, 1.0);
        pts.Add(0.5, 1.0);
        const FitResult r = RunFit(pts);
        EXPECT_EQ(r.status.GetErrorCode(), ZanSvm::StatusCode::LineSearchFailed) << bad;
        EXPECT_TRUE(r.status.IsError());
        EXPECT_EQ(r.iterations, 1u);
        EXPECT_EQ(r.a, kUnwritten);
        EXPECT_EQ(r.b, kUnwritten);
    }
}

TEST(SVMSigmoidFit, CancellationKeepsTheCurrentParameters) {
    Points pts;
    pts.Add(25.0, 1.0, 2);
    pts.Add(0.0, -1.0, 39);
    FitCancel afterOneStep(2);
    const FitResult r = RunFit(pts, &afterOneStep);
    ASSERT_TRUE(r.status.IsOK());
    EXPECT_EQ(r.iterations, 1u);
    EXPECT_EQ(afterOneStep.polls(), 2);
    EXPECT_NEAR(r.a, -0.447201, 1e-5);
    EXPECT_NEAR(r.b, 3.28917, 1e-5);
}

TEST(SVMSigmoidFit, NoPointsConvergeAtTheStart) {
    const FitResult r = RunFit(Points());
    EXPECT_TRUE(r.status.IsOK());
    EXPECT_EQ(r.a, 0.0);
    EXPECT_EQ(r.b, 0.0);
    EXPECT_EQ(r.iterations, 1u);
}

}  // namespace
