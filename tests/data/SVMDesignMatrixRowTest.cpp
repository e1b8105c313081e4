#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "data/SVMDesignMatrixRow.h"
#include "zancommonr/ZanMV.h"

namespace {

using Entries = std::vector<std::pair<int, double>>;

Entries Take(ISVMDataPreparator& prep, double value) {
    prep.SetValue(value, true);
    Entries out;
    while (prep.HasEntry() && out.size() < 20) {
        const SVMDataEntry* e = prep.GetEntry();
        out.emplace_back(e->column, e->value);
    }
    return out;
}

struct CatCase {
    double notBelong;
    double value;
    Entries expected;
};

class SVMDesignMatrixRowCases : public ::testing::TestWithParam<CatCase> {};

TEST_P(SVMDesignMatrixRowCases, CodesCategory) {
    const CatCase& c = GetParam();
    SVMDesignMatrixRow prep(3, 5, 2, 1.0, c.notBelong);
    EXPECT_EQ(Take(prep, c.value), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SVMDesignMatrixRowCases,
    ::testing::Values(CatCase{0.0, 2, {{7, 1.0}}}, CatCase{0.0, 0, {{5, 1.0}}},
                      CatCase{0.0, 2.9, {{7, 1.0}}},   // truncated
                      CatCase{0.0, -0.5, {{5, 1.0}}},  // truncates toward zero to category 0
                      CatCase{-1.0, 1, {{5, -1.0}, {6, 1.0}, {7, -1.0}}},
                      CatCase{-1.0, 2, {{5, -1.0}, {6, -1.0}, {7, 1.0}}},
                      // Values that name no category contribute nothing in either form.
                      CatCase{0.0, 3, {}}, CatCase{0.0, -1, {}}, CatCase{-1.0, 3, {}}, CatCase{-1.0, -1.5, {}},
                      CatCase{0.0, ZanMV::gMissingValue, {}},
                      CatCase{-1.0, std::numeric_limits<double>::quiet_NaN(), {}}));

TEST(SVMDesignMatrixRow, AcceptsOnlyCategoryIndices) {
    SVMDesignMatrixRow prep(3, 5, 2, 1.0, 0.0);
    EXPECT_EQ(prep.GetSourceIndex(), 2);
    for (double v : {0.0, 1.0, 2.0, 2.99, -0.99}) EXPECT_TRUE(prep.AcceptsValue(v, true)) << v;
    for (double v : {3.0, -1.0, 1e12, ZanMV::gMissingValue, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(prep.AcceptsValue(v, true)) << v;
    }
}

TEST(SVMDesignMatrixRow, RefusedValueAfterAGoodOneLeavesNoStaleEntry) {
    SVMDesignMatrixRow prep(3, 0, 0, 1.0, -1.0);
    EXPECT_EQ(Take(prep, 1).size(), 3u);
    EXPECT_TRUE(Take(prep, 7).empty());
    // Taking past the end keeps the last entry and reads nothing outside the categories.
    const SVMDataEntry* e = prep.GetEntry();
    EXPECT_FALSE(prep.HasEntry());
    EXPECT_EQ(e->column, 2);
}

// A NaN fValNotBelongCat is not 0.0, so it takes the all-columns form.
TEST(SVMDesignMatrixRow, NaNValueNotBelongingTakesAllColumnsForm) {
    SVMDesignMatrixRow prep(3, 5, 2, 1.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(prep.IsSingleEntryForm());
    const Entries entries = Take(prep, 1);
    ASSERT_EQ(entries.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(entries[static_cast<std::size_t>(k)].first, 5 + k);
    EXPECT_TRUE(std::isnan(entries[0].second));
    EXPECT_EQ(entries[1].second, 1.0);
    EXPECT_TRUE(std::isnan(entries[2].second));
}

// -0.5 truncates to index 0, which a predictor without categories does not
// have: in the single-entry form it named the next predictor's column, in the
// all-columns form an element that does not exist.
TEST(SVMDesignMatrixRow, WithoutCategoriesAcceptsNothing) {
    for (double notBelong : {-1.0, 0.0}) {
        SVMDesignMatrixRow prep(0, 4, 0, 1.0, notBelong);
        for (double v : {0.0, -0.5, -0.99}) {
            EXPECT_FALSE(prep.AcceptsValue(v, false)) << notBelong << " " << v;
            EXPECT_TRUE(Take(prep, v).empty()) << notBelong << " " << v;
        }
    }
}

TEST(SVMDesignMatrixRow, DisplayWritesTwoLines) {
    SVMDesignMatrixRow prep(3, 5, 2, 1.0, -1.0);
    std::ostringstream out;
    prep.Display(out);
    EXPECT_EQ(out.str(),
              "Index in source varlist: 2, Source variable type = Categorical.\n"
              "Index of Colums now: 5 to 7, fValBelongCat = 1, fValNotBelongCat = -1\n");
}

}  // namespace
