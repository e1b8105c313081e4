#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>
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

TEST(SVMDataScale, DisplayWritesTwoLines) {
    SVMDataScale prep(4, 9, 10, 20, -1, 1);
    std::ostringstream out;
    prep.Display(out);
    EXPECT_EQ(out.str(),
              "Index in source varlist: 9, Source variable type = Continuous.\n"
              "Index of DataColum now: 4, fMin = 10, fMax = 20, fLowerBound = -1, fUpperBound = 1\n");
}

}  // namespace
