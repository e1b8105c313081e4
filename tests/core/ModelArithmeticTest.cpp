#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/ModelArithmetic.h"

namespace {

TEST(ModelArithmetic, IntegerPowerByRepeatedSquaring) {
    for (int degree : {0, 1, 2, 3, 4, 7, 10, -1, -3})
        EXPECT_DOUBLE_EQ(IntegerPower(1.5, degree), std::pow(1.5, degree));
    EXPECT_DOUBLE_EQ(IntegerPower(1.0, INT32_MIN), 1.0);  // |degree| does not overflow
    // Three squarings and two products for 11 = 1011b, in that order.
    const double b = 1.1;
    const double b2 = b * b, b4 = b2 * b2, b8 = b4 * b4;
    EXPECT_EQ(IntegerPower(b, 11), b * b2 * b8);
}

TEST(ModelArithmetic, PairProbabilityIsTheSigmoidKeptFromZeroAndOne) {
    EXPECT_EQ(PairProbability(0.0), 0.5);
    EXPECT_DOUBLE_EQ(PairProbability(2.0), 1.0 / (1.0 + std::exp(2.0)));
    EXPECT_DOUBLE_EQ(PairProbability(-2.0), 1.0 / (1.0 + std::exp(-2.0)));
    EXPECT_EQ(PairProbability(1000.0), 1e-7);
    EXPECT_EQ(PairProbability(-1000.0), 0.9999999);
}

TEST(ModelArithmetic, ScaleValuePlainAndWide) {
    struct Case {
        double x, min, max, lower, upper, expected;
    };
    const Case cases[] = {
        {5.0, 0.0, 10.0, -1.0, 1.0, 0.0},
        {7.0, 7.0, 7.0, -1.0, 1.0, -1.0},  // constant predictor
        // The range overflows: the plain formula would give the lower bound for everything.
        {0.0, -DBL_MAX, DBL_MAX, -1.0, 1.0, 0.0},
        // x - min overflows: the plain formula gives infinity.
        {DBL_MAX, -DBL_MAX, DBL_MAX, -1.0, 1.0, 1.0},
        {DBL_MAX, -DBL_MAX, 0.0, 0.0, 1.0, 2.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleValue(c.x, c.min, c.max, c.lower, c.upper), c.expected)
            << c.x << " in " << c.min << ".." << c.max;
    }
    // A value whose exact scaling exceeds the largest double stays infinite.
    EXPECT_FALSE(std::isfinite(ScaleValue(DBL_MAX, 0.0, 1e-300, 0.0, 1.0)));
}

TEST(ModelArithmetic, CouplingOfEqualPairsIsUniform) {
    const std::size_t k = 3;
    std::vector<double> r(k * k, 0.5);
    for (std::size_t i = 0; i < k; ++i) r[i * k + i] = 0.0;
    std::vector<double> q(k * k), p(k), qp(k);
    CouplingMatrix(r.data(), k, q.data());
    EXPECT_EQ(q[0], 0.5);
    EXPECT_EQ(q[1], -0.25);
    EXPECT_EQ(q[1], q[3]);
    EXPECT_EQ(CoupleProbabilities(q.data(), k, p.data(), qp.data()), 1);
    for (double v : p) EXPECT_DOUBLE_EQ(v, 1.0 / 3.0);
    EXPECT_LT(CouplingError(q.data(), k, p.data(), qp.data()), CouplingTolerance(k));
}

TEST(ModelArithmetic, IntervalTail) {
    EXPECT_EQ(kIntervalTail, 1.0 - 0.95);
    EXPECT_EQ(IntervalHalfWidth(2.0), -(std::log(1.0 - 0.95) * 2.0));
}

}  // namespace
