#include <gtest/gtest.h>

#include <memory>

#include "interface/SVMSettings.h"
#include "kernel/SVMKernelHolder.h"
#include "solver/SVMQPProblem.h"
#include "support/TrainingHarness.h"

namespace {

struct Fixture {
    harness::Training t;
    explicit Fixture(SVMConst::ModelType type, int rows = 3) {
        t.settings.SetModelType(type);
        t.settings.SetGamma(0.3);
        testdata::DataSet data = testdata::LinearRegression(rows, 2, 1.0);
        t.Prepare(std::move(data));
    }
    double K(int r, int s) const {
        SVMKernelGuard guard(t.settings);
        return guard(*t.dataSet->GetRow(static_cast<std::size_t>(r)), *t.dataSet->GetRow(static_cast<std::size_t>(s)));
    }
};

TEST(SVMQPProblem, RegressionSetUpDoublesTheRows) {
    Fixture f(SVMConst::EpsilonSVR);
    SVMQPProblem& q = *f.t.problem;
    EXPECT_TRUE(q.IsLabelsFolded());
    EXPECT_TRUE(q.SetUpRegression().IsOK());
    EXPECT_EQ(q.GetIndexMap(), (std::vector<std::int32_t>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(q.GetLabels(), (std::vector<std::int16_t>{1, 1, 1, -1, -1, -1}));
    EXPECT_EQ(q.GetPositiveCount(), 3);
    EXPECT_EQ(q.GetNegativeCount(), 3);
    EXPECT_EQ(q.GetNumOfVariables(), 6u);
    EXPECT_DOUBLE_EQ(q.GetQ(0, 3), -f.K(0, 0));
    EXPECT_DOUBLE_EQ(q.GetQ(3, 4), f.K(0, 1));
    EXPECT_DOUBLE_EQ(q.GetQ(1, 5), -f.K(1, 2));
    EXPECT_DOUBLE_EQ(q.GetQD(4), f.K(1, 1));
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            EXPECT_EQ(q.GetK(i, j), q.GetK(j, i));
            EXPECT_DOUBLE_EQ(q.GetK(i, j), f.K(i % 3, j % 3));
        }
    }
    // A second set-up replaces the first.
    EXPECT_TRUE(q.SetUpRegression().IsOK());
    EXPECT_EQ(q.GetNumOfVariables(), 6u);
    EXPECT_EQ(q.GetPositiveCount(), 3);
}

TEST(SVMQPProblem, RegressionSetUpOnlyForEpsilonSVR) {
    Fixture f(SVMConst::CSVC);
    f.t.problem->AddVariable(0, 1);
    EXPECT_TRUE(f.t.problem->SetUpRegression().IsOK());
    EXPECT_EQ(f.t.problem->GetNumOfVariables(), 0u);
    EXPECT_EQ(f.t.problem->GetPositiveCount(), 0);
}

TEST(SVMQPProblem, NuSVRDoesNotFoldLabels) {
    Fixture f(SVMConst::NuSVR);
    SVMQPProblem& q = *f.t.problem;
    EXPECT_FALSE(q.IsLabelsFolded());
    q.AddVariable(0, 1);
    q.AddVariable(1, -1);
    EXPECT_DOUBLE_EQ(q.GetQ(0, 1), f.K(0, 1));
    EXPECT_DOUBLE_EQ(q.GetQD(1), f.K(1, 1));
    EXPECT_EQ(q.GetPositiveCount(), 1);
    EXPECT_EQ(q.GetNegativeCount(), 1);
}

TEST(SVMQPProblem, FoldingFollowsModelType) {
    for (int type = 0; type < 5; ++type) {
        SVMSettings settings;
        settings.SetModelType(static_cast<SVMConst::ModelType>(type));
        SVMQPProblem q(nullptr, &settings, nullptr);
        EXPECT_EQ(q.IsLabelsFolded(), type <= 2) << type;
    }
}

TEST(SVMQPProblem, EmptyDataSetGivesEmptyRegressionSetUp) {
    SVMSettings settings;
    settings.SetModelType(SVMConst::EpsilonSVR);
    ZanVarList list = testdata::ClassificationList(2, {{0, 1}});
    SVMDataSet empty(&settings, &list);
    SVMKernelMatrix matrix(&settings, &empty);
    SVMQPProblem q(&empty, &settings, &matrix);
    EXPECT_TRUE(q.SetUpRegression().IsOK());
    EXPECT_TRUE(q.GetIndexMap().empty());
    EXPECT_TRUE(q.GetLabels().empty());
    EXPECT_EQ(q.GetPositiveCount() + q.GetNegativeCount(), 0);
}

}  // namespace
