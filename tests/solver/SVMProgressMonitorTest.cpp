#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>
#include <vector>

#include "solver/SVMProgressMonitor.h"

namespace {

// Two variables with a = (1, 1) and p = (-1, -1): the objective
// 1/2 a'(G + p) is G_0 / 2 + G_1 / 2 - 1.
struct State {
    std::vector<double> alpha{1.0, 1.0};
    std::vector<double> G{0.0, 0.0};
    std::vector<double> p{-1.0, -1.0};
    void SetObjective(double f) { G[0] = G[1] = f + 1.0; }
};

// The objective is looked at once a window of 10,000 iterations; a window
// in which it falls by no more than its rounding error ends the solve.
TEST(SVMProgressMonitor, EndsWhenTheObjectiveStopsFalling) {
    State s;
    SVMProgressMonitor monitor(1000000, 2);
    s.SetObjective(5.0);  // above the start's 0, but not looked at before the window ends
    EXPECT_FALSE(monitor.Stalled(9999, s.alpha.data(), s.G.data(), s.p.data()));
    s.SetObjective(-1.0);
    EXPECT_FALSE(monitor.Stalled(10000, s.alpha.data(), s.G.data(), s.p.data()));
    s.SetObjective(-1.5);
    EXPECT_FALSE(monitor.Stalled(15000, s.alpha.data(), s.G.data(), s.p.data()));
    EXPECT_FALSE(monitor.Stalled(20000, s.alpha.data(), s.G.data(), s.p.data()));
    // One unit in the last place of 1.5 is within the rounding error.
    s.SetObjective(-1.5 - 1.5 * DBL_EPSILON);
    EXPECT_TRUE(monitor.Stalled(30000, s.alpha.data(), s.G.data(), s.p.data()));
    EXPECT_FALSE(monitor.LimitReached());

    // Any measurable fall keeps the solve going; a rise ends it.
    SVMProgressMonitor falling(1000000, 2);
    s.SetObjective(-1.0);
    EXPECT_FALSE(falling.Stalled(10000, s.alpha.data(), s.G.data(), s.p.data()));
    s.SetObjective(-1.0 - 1e-9);
    EXPECT_FALSE(falling.Stalled(20000, s.alpha.data(), s.G.data(), s.p.data()));
    s.SetObjective(-0.5);
    EXPECT_TRUE(falling.Stalled(30000, s.alpha.data(), s.G.data(), s.p.data()));

    // A NaN objective says nothing; the window grows with l.
    SVMProgressMonitor nan(1000000, 2);
    s.SetObjective(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(nan.Stalled(10000, s.alpha.data(), s.G.data(), s.p.data()));
    EXPECT_FALSE(nan.Stalled(20000, s.alpha.data(), s.G.data(), s.p.data()));
    std::vector<double> zeros(20000, 0.0);
    SVMProgressMonitor wide(1000000, 20000);
    EXPECT_FALSE(wide.Stalled(10000, zeros.data(), zeros.data(), zeros.data()));
    EXPECT_TRUE(wide.Stalled(20000, zeros.data(), zeros.data(), zeros.data()));
}

TEST(SVMProgressMonitor, EndsAtTheIterationCap) {
    State s;
    SVMProgressMonitor monitor(12, 2);
    EXPECT_FALSE(monitor.Stalled(11, s.alpha.data(), s.G.data(), s.p.data()));
    EXPECT_TRUE(monitor.Stalled(12, s.alpha.data(), s.G.data(), s.p.data()));
    EXPECT_TRUE(monitor.LimitReached());
    // The cap bounds iterations x l between 50 l and 10,000,000 iterations.
    EXPECT_EQ(SVMProgressMonitor::DefaultLimit(0), 10000000u);
    EXPECT_EQ(SVMProgressMonitor::DefaultLimit(50), 10000000u);
    EXPECT_EQ(SVMProgressMonitor::DefaultLimit(1000), 500000u);
    EXPECT_EQ(SVMProgressMonitor::DefaultLimit(3000), 166666u);
    EXPECT_EQ(SVMProgressMonitor::DefaultLimit(10000), 500000u);
}

}  // namespace
