#include <gtest/gtest.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "data/SVMDataScale.h"
#include "zancommonr/ZanMV.h"

namespace {

struct Entry {
    int column;
    double value;
};

std::vector<Entry> Take(ISVMDataPreparator& prep, double value, bool scale) {
    prep.SetValue(value, scale);
    std::vector<Entry> out;
    while (prep.HasEntry()) {
        const SVMDataEntry* e = prep.GetEntry();
        out.push_back({e->column, e->value});
        if (out.size() > 10) break;  // a preparator that never ends its entries
    }
    return out;
}

struct ScaleCase {
    double min, max, lower, upper, value;
    bool scale;
    bool hasEntry;
    double prepared;
};

class SVMDataScaleCases : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(SVMDataScaleCases, PreparesValue) {
    const ScaleCase& c = GetParam();
    SVMDataScale prep(4, 9, c.min, c.max, c.lower, c.upper);
    EXPECT_DOUBLE_EQ(prep.Prepare(c.value, c.scale), c.prepared);
    const std::vector<Entry> entries = Take(prep, c.value, c.scale);
    if (!c.hasEntry) {
        EXPECT_TRUE(entries.empty());
        return;
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].column, 4);
    EXPECT_DOUBLE_EQ(entries[0].value, c.prepared);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SVMDataScaleCases,
    ::testing::Values(ScaleCase{10, 20, 0, 1, 15, true, true, 0.5},     // midpoint
                      ScaleCase{10, 20, 0, 1, 10, true, false, 0.0},    // fMin prepares to 0: no entry
                      ScaleCase{10, 20, 0, 1, 20, true, true, 1.0},     // fMax
                      ScaleCase{10, 20, 0, 1, 25, true, true, 1.5},     // extrapolated, not clipped
                      ScaleCase{10, 20, 0, 1, 15, false, true, 15.0},   // unscaled
                      ScaleCase{10, 20, 0, 1, 0, false, false, 0.0},    // unscaled zero
                      ScaleCase{10, 20, -1, 1, 15, true, false, 0.0},   // symmetric bounds, midpoint
                      ScaleCase{10, 20, -1, 1, 10, true, true, -1.0},
                      // A constant predictor prepares to the lower bound instead of dividing by zero.
                      ScaleCase{5, 5, 0, 1, 5, true, false, 0.0}, ScaleCase{5, 5, 0, 1, 7, true, false, 0.0},
                      ScaleCase{5, 5, -1, 1, 5, true, true, -1.0}, ScaleCase{5, 5, 0, 1, 7, false, true, 7.0}));

TEST(SVMDataScale, EntryIsTakenOnce) {
    SVMDataScale prep(2, 0, 10, 20, 0, 1);
    prep.SetValue(15, true);
    ASSERT_TRUE(prep.HasEntry());
    prep.GetEntry();
    EXPECT_FALSE(prep.HasEntry());
    prep.SetValue(18, true);
    EXPECT_TRUE(prep.HasEntry());
    EXPECT_DOUBLE_EQ(prep.GetEntry()->value, 0.8);
}

TEST(SVMDataScale, AcceptsOnlyValuesThatPrepareToFiniteNumbers) {
    SVMDataScale prep(0, 3, 10, 20, 0, 1);
    EXPECT_EQ(prep.GetSourceIndex(), 3);
    for (double bad : {ZanMV::gMissingValue, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        for (bool scale : {true, false}) EXPECT_FALSE(prep.AcceptsValue(bad, scale)) << bad;
    }
    for (double good : {10.0, 15.0, -1e6, 1e6, 0.0}) EXPECT_TRUE(prep.AcceptsValue(good, true)) << good;
    // A huge value over a tiny range overflows when rescaled, but not when used unscaled.
    SVMDataScale tiny(0, 0, 0, 1e-300, 0, 1);
    EXPECT_FALSE(tiny.AcceptsValue(1e300, true));
    EXPECT_TRUE(tiny.AcceptsValue(1e300, false));
    // A range the host does not know spoils every scaled value, no unscaled one.
    SVMDataScale unknown(0, 0, std::numeric_limits<double>::quiet_NaN(), 1, 0, 1);
    EXPECT_FALSE(unknown.AcceptsValue(0.5, true));
    EXPECT_TRUE(unknown.AcceptsValue(0.5, false));
    SVMDataScale constant(0, 0, 5, 5, 0, 1);
    EXPECT_TRUE(constant.AcceptsValue(123.0, true));
}

// Ordinary ranges and bounds keep the plain formula bit for bit.
TEST(SVMDataScale, OrdinaryRangesMatchThePlainFormulaExactly) {
    struct Range {
        double min, max, lower, upper;
    };
    const Range ranges[] = {{10, 20, 0, 1},        {10, 20, -1, 1},     {-3.7, 12.25, 0, 1}, {0, 1e-300, -1, 1},
                            {-1e150, 1e150, 0, 1}, {1e-5, 2e-5, -5, 7}, {-8e307, 8e307, 0, 1}, {0, 7, -8e307, 8e307},
                            {2, 3, 1, 1},          {4.4e-320, 1e-319, 0, 1}};
    const double offsets[] = {-0.5, 0.0, 0.1, 1.0 / 3.0, 0.5, 0.9, 1.0, 1.75};
    for (const Range& r : ranges) {
        const SVMDataScale prep(0, 0, r.min, r.max, r.lower, r.upper);
        for (double offset : offsets) {
            const double x = r.min + offset * (r.max - r.min);
            const double plain = (x - r.min) / (r.max - r.min) * (r.upper - r.lower) + r.lower;
            const double prepared = prep.Prepare(x, true);
            EXPECT_EQ(std::memcmp(&prepared, &plain, sizeof plain), 0)
                << r.min << " " << r.max << " " << r.lower << " " << r.upper << " x " << x << ": " << prepared
                << " vs " << plain;
        }
    }
}

// Ranges and bounds wider than the largest double, denormals, and spans of
// zero: every finite exact value comes out finite and within rounding of it.
TEST(SVMDataScale, ExtremeFiniteValuesScaleWithoutOverflow) {
    const double M = DBL_MAX;
    const double d = std::numeric_limits<double>::denorm_min();
    const double inf = std::numeric_limits<double>::infinity();
    struct Extreme {
        double min, max, lower, upper, value, prepared;
    };
    const Extreme cases[] = {
        {-M, M, 0, 1, M, 1.0},             // the record holding the maximum
        {-M, M, 0, 1, -M, 0.0},
        {-M, M, 0, 1, 0, 0.5},
        {-1e308, 1e308, 0, 1, 1e308, 1.0},
        {-1e308, 1e308, 0, 1, 5e307, 0.75},
        {-1e308, 1e308, -1, 1, -1e308, -1.0},
        {0, 10, -1e308, 1e308, 0, -1e308},  // bounds wider than the largest double
        {0, 10, -1e308, 1e308, 10, 1e308},
        {0, 10, -1e308, 1e308, 5, 0.0},
        {0, 10, -1e308, 1e308, 7.5, 5e307},
        {-M, M, -M, M, M, M},               // both at once: the identity
        {-M, M, -M, M, -M, -M},
        {-M, M, -M, M, 1e300, 1e300},
        {1e308, 1.5e308, 0, 1, -1e308, -4.0},  // extrapolated past the largest difference
        {-M, M, 3, 3, 1e300, 3.0},          // lower == upper
        {M, M, -1, 1, M, -1.0},             // min == max
        {-M, -M, 0, 1, 0, 0.0},
        {0, d, 0, 1, d, 1.0},               // denormal ranges and bounds
        {-d, d, 0, 1, 0, 0.5},
        {0, d, 0, d, 1.0, 1.0},             // a quotient past the largest double, a finite result
        {0, 1, 0, d, 1, d},
        {0, 1, -M, d, 0.5, -M / 2},
        {0, d, 0, 1, 1.0, inf},             // the exact value is out of range: refused
        {-M, M, 0, M, M, M},
    };
    for (const Extreme& c : cases) {
        SVMDataScale prep(2, 0, c.min, c.max, c.lower, c.upper);
        const double prepared = prep.Prepare(c.value, true);
        std::ostringstream where;
        where << c.min << " " << c.max << " " << c.lower << " " << c.upper << " x " << c.value;
        if (std::isinf(c.prepared)) {
            EXPECT_FALSE(prep.AcceptsValue(c.value, true)) << where.str();
            continue;
        }
        // Rounding of the bounds' magnitude is all the interval allows.
        const double scale = std::max({std::fabs(c.prepared), std::fabs(c.lower), std::fabs(c.upper), 1e-300});
        EXPECT_LE(std::fabs(prepared - c.prepared), 4 * DBL_EPSILON * scale) << where.str() << ": " << prepared;
        // -DBL_MAX is the missing-value code, a range end but never a value.
        EXPECT_EQ(prep.AcceptsValue(c.value, true), c.value != ZanMV::gMissingValue) << where.str();
        const std::vector<Entry> entries = Take(prep, c.value, true);
        EXPECT_EQ(entries.size(), prepared != 0.0 ? 1u : 0u) << where.str();
    }
}

TEST(SVMDataScale, DisplayWritesTwoLines) {
    SVMDataScale prep(4, 9, 10, 20, -1, 1);
    std::ostringstream out;
    prep.Display(out);
    EXPECT_EQ(out.str(),
              "Index in source varlist: 9, Source variable type = Continuous.\n"
              "Index of DataColum now: 4, fMin = 10, fMax = 20, fLowerBound = -1, fUpperBound = 1\n");
}

}  // namespace
