// C-SVC scoring: decision values of all pairs, pairwise probabilities with
// their clamps, the coupling for more than two classes, and the winner.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <numeric>
#include <sstream>
#include <vector>

#include "interface/PollCountCancel.h"
#include "interface/StatusCodes.h"
#include "model/SVMOutput.h"
#include "support/ClassifierFixture.h"
#include "support/FastPathComparison.h"
#include "zancommonr/ZanMV.h"

namespace Code = ZanSvm::StatusCode;
using testdata::ClassifierRun;

namespace {

// A trained classifier on well separated blobs of k classes.
struct Trained {
    explicit Trained(int k, bool probability = true)
        : ds(testdata::Blobs(k, 12, 3, 4.0, 0.4)), run(ds, testdata::ClassifierSettings(probability)) {
        status = run.Train();
    }
    // Overrides every pair's sigmoid: A = 0 and B from the table by pair position.
    void SetSigmoids(const std::vector<double>& b) {
        run.Model()->SetParamA(std::vector<double>(b.size(), 0.0));
        run.Model()->SetParamB(b);
    }
    ZanSvm::ZanStatus Score(std::size_t record, SVMOutput& out) {
        return run.classifier->Score(run.Row(ds.records[record]), &out);
    }
    testdata::DataSet ds;
    ClassifierRun run;
    ZanSvm::ZanStatus status;
};

}  // namespace

TEST(ClassifierScoring, EveryTrainingRowScoresItsOwnClassWithProbabilitiesSummingToOne) {
    for (int k : {2, 3, 4}) {
        Trained t(k);
        ASSERT_TRUE(t.status.IsOK()) << "K = " << k;
        for (std::size_t r = 0; r < t.ds.records.size(); ++r) {
            SVMOutput out(k);
            ASSERT_TRUE(t.Score(r, out).IsOK());
            EXPECT_EQ(out.GetWinningIndex(), static_cast<int>(t.ds.records[r][0])) << "K = " << k << ", row " << r;
            const auto& p = out.GetOutProbabilities();
            ASSERT_EQ(p.size(), static_cast<std::size_t>(k));
            EXPECT_NEAR(std::accumulate(p.begin(), p.end(), 0.0), 1.0, 1e-12);
            // Scoring writes only the probabilities and the winner.
            EXPECT_EQ(out.GetConfWinningIndex(), -1);
            EXPECT_EQ(out.GetOutConfidences(0), ZanMV::gMissingValue);
        }
    }
}

TEST(ClassifierScoring, DecisionValuesEqualThePairwiseDecisionValue) {
    Trained t(4);
    ASSERT_TRUE(t.status.IsOK());
    std::vector<double> values;
    for (std::size_t r = 0; r < t.ds.records.size(); r += 5) {
        const SVMDataRow row = t.run.Row(t.ds.records[r]);
        t.run.classifier->DecisionValues(row, values);
        ASSERT_EQ(values.size(), 6u);
        for (unsigned i = 0; i < 4; ++i) {
            for (unsigned j = i + 1; j < 4; ++j) {
                EXPECT_EQ(values[SVMModelInfo::PairPosition(i, j, 4)], t.run.classifier->DecisionValue(row, i, j));
            }
        }
    }
}

TEST(ClassifierScoring, WithoutProbabilitiesScoringIsRefusedAndTheOutputUntouched) {
    Trained t(3, false);
    ASSERT_TRUE(t.status.IsOK());
    for (unsigned p = 0; p < 3; ++p) {
        EXPECT_EQ(t.run.Model()->GetParamA(p), 0.0);
        EXPECT_EQ(t.run.Model()->GetParamB(p), 0.0);
    }
    SVMOutput out(3);
    EXPECT_EQ(t.Score(0, out), ZanSvm::ZanStatus(Code::NoProbabilityModel, false));
    EXPECT_EQ(out.GetOutProbabilities(), std::vector<double>(3, ZanMV::gMissingValue));
    EXPECT_EQ(out.GetWinningIndex(), -1);
    // Switching probabilities on after the build does not make up the missing fit.
    t.run.settings.SetAppendProbability(true);
    EXPECT_EQ(t.Score(0, out).GetErrorCode(), Code::NoProbabilityModel);
}

// The pairwise probabilities are fixed through the sigmoid parameters, so the
// results below follow from them alone.
struct SigmoidCase {
    const char* name;
    int k;
    std::vector<double> b;  // B per pair position, A = 0
    std::vector<double> expected;
    double tolerance;
    int winner;
};

void PrintTo(const SigmoidCase& c, std::ostream* os) { *os << c.name; }

class ClassifierSigmoidCases : public ::testing::TestWithParam<SigmoidCase> {};

TEST_P(ClassifierSigmoidCases, ProbabilitiesAndWinner) {
    const SigmoidCase& c = GetParam();
    Trained t(c.k);
    ASSERT_TRUE(t.status.IsOK());
    t.SetSigmoids(c.b);
    SVMOutput out(c.k);
    ASSERT_TRUE(t.Score(0, out).IsOK());
    ASSERT_EQ(out.GetOutProbabilities().size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        if (c.tolerance == 0.0) {
            EXPECT_EQ(out.GetOutProbabilities(static_cast<unsigned>(i)), c.expected[i]) << "class " << i;
        } else {
            EXPECT_NEAR(out.GetOutProbabilities(static_cast<unsigned>(i)), c.expected[i], c.tolerance) << "class " << i;
        }
    }
    EXPECT_EQ(out.GetWinningIndex(), c.winner);
}

const double kLn9 = std::log(9.0);

INSTANTIATE_TEST_SUITE_P(
    Table, ClassifierSigmoidCases,
    ::testing::Values(
        // Unfitted pairs give 0.5 each; the tie goes to class 0.
        SigmoidCase{"TwoClassesTie", 2, {0.0}, {0.5, 0.5}, 0.0, 0},
        // 1 / (1 + e^1000) underflows and is clamped to 1e-7.
        SigmoidCase{"LowClamp", 2, {1000.0}, {1e-7, 1.0 - 1e-7}, 0.0, 1},
        SigmoidCase{"HighClamp", 2, {-1000.0}, {0.9999999, 1.0 - 0.9999999}, 0.0, 0},
        SigmoidCase{"ThreeClassesEven", 3, {0.0, 0.0, 0.0}, {1.0 / 3, 1.0 / 3, 1.0 / 3}, 1e-15, 0},
        // r[0][u] = 0.9, 0.5 among classes 1 to 3: about 3/4 and 1/12 each.
        SigmoidCase{"FourClassesOneStrong", 4, {-kLn9, -kLn9, -kLn9, 0.0, 0.0, 0.0},
                    {0.75, 1.0 / 12, 1.0 / 12, 1.0 / 12}, 0.01, 0},
        // Class 1 beats 0 and 2 with 0.9 each; 0 against 2 even.
        SigmoidCase{"ThreeClassesMiddleWins", 3, {kLn9, 0.0, -kLn9}, {0.0905, 0.8187, 0.0908}, 1e-3, 1}),
    [](const ::testing::TestParamInfo<SigmoidCase>& p) { return std::string(p.param.name); });

TEST(ClassifierScoring, CancelledCouplingRefusesAndLeavesTheOutput) {
    Trained t(3);
    ASSERT_TRUE(t.status.IsOK());
    PollCountCancel cancel;
    cancel.Cancel();
    t.run.settings.SetCancelPointer(&cancel);
    SVMOutput out(3);
    EXPECT_EQ(t.Score(0, out), ZanSvm::ZanStatus(Code::Cancelled, false));
    EXPECT_EQ(out.GetWinningIndex(), -1);
    EXPECT_EQ(out.GetOutProbabilities(0), ZanMV::gMissingValue);

    // Two classes need no coupling and never ask.
    Trained two(2);
    two.run.settings.SetCancelPointer(&cancel);
    const std::size_t polls = cancel.GetPolls();
    SVMOutput out2(2);
    EXPECT_TRUE(two.Score(0, out2).IsOK());
    EXPECT_EQ(cancel.GetPolls(), polls);
}

TEST(ClassifierScoring, ScoringTwiceGivesTheSameResultAndLeavesTheModel) {
    Trained t(3);
    ASSERT_TRUE(t.status.IsOK());
    std::ostringstream before;
    t.run.Model()->Display(before);
    SVMOutput a(3);
    SVMOutput b(3);
    ASSERT_TRUE(t.Score(7, a).IsOK());
    ASSERT_TRUE(t.Score(7, b).IsOK());
    EXPECT_EQ(a.GetOutProbabilities(), b.GetOutProbabilities());
    EXPECT_EQ(a.GetWinningIndex(), b.GetWinningIndex());
    std::ostringstream after;
    t.run.Model()->Display(after);
    EXPECT_EQ(before.str(), after.str());
}

// K probabilities in a record made for a regression or for another class
// count would contradict its kind or size; so would NaN probabilities from a
// row whose kernel values are not finite. Each is refused, the record kept.
TEST(ClassifierScoring, AnOutputOfTheWrongKindOrSizeOrANonFiniteRowIsRefused) {
    Trained t(3);
    ASSERT_TRUE(t.status.IsOK());
    std::vector<SVMOutput> outputs{SVMOutput(), SVMOutput(2), SVMOutput(4), SVMOutput(0)};
    for (SVMOutput& out : outputs) {
        const SVMOutput before(out);
        EXPECT_EQ(t.Score(0, out), ZanSvm::ZanStatus(Code::UnusableRecord, false)) << out.GetNumOfUnits();
        EXPECT_EQ(out.GetOutProbabilities().size(), before.GetOutProbabilities().size());
        EXPECT_EQ(out.GetWinningIndex(), -1);
    }
    SVMDataRow row = t.run.Row(t.ds.records[0]);
    ASSERT_FALSE(row.values.empty());
    row.values[0] = std::nan("");
    SVMOutput out(3);
    EXPECT_EQ(t.run.classifier->Score(row, &out), ZanSvm::ZanStatus(Code::UnusableRecord, false));
    EXPECT_EQ(out.GetOutProbabilities(0), ZanMV::gMissingValue);
    EXPECT_EQ(out.GetWinningIndex(), -1);
    ASSERT_TRUE(t.Score(0, out).IsOK());
}

TEST(ClassifierScoring, ScoringWithoutAModelIsRefused) {
    Trained t(3);
    SVMCClassifier untrained(&t.run.settings, t.run.kernel.get(), t.run.training.get(), t.run.training.get());
    SVMOutput out(3);
    EXPECT_EQ(untrained.Score(t.run.Row(t.ds.records[0]), &out).GetErrorCode(), Code::NoModel);
    EXPECT_EQ(out.GetWinningIndex(), -1);
}

TEST(ClassifierScoring, ScoringKeepsTheKernelTheModelWasTrainedWith) {
    Trained t(3);
    ASSERT_TRUE(t.status.IsOK());
    SVMOutput before(3);
    ASSERT_TRUE(t.Score(3, before).IsOK());
    // The host may change the settings copy after the build.
    t.run.settings.SetKernelType(SVMConst::Linear);
    t.run.settings.SetGamma(100.0);
    SVMOutput after(3);
    ASSERT_TRUE(t.Score(3, after).IsOK());
    EXPECT_EQ(after.GetOutProbabilities(), before.GetOutProbabilities());
}

TEST(ClassifierScoring, SimdKernelsTrainAndScoreAsTheSparseMerge) {
    // Overlapping classes give well over a block of 64 support vectors;
    // the probabilities are fitted on separate records.
    const testdata::DataSet ds = testdata::Blobs(3, 60, 5, 1.5, 1.0, 21);
    const testdata::DataSet other = testdata::Blobs(3, 30, 5, 1.5, 1.0, 22);
    struct Case {
        const char* name;
        SVMConst::KernelFunctionType type;
        // Of the probability parameters and the scores; 0: bit for bit.
        double tolerance;
    };
    const Case cases[] = {
        {"linear", SVMConst::Linear, 0.0},
        {"polynomial", SVMConst::Polynomial, 0.0},
        {"sigmoid", SVMConst::Sigmoid, 0.0},
        {"rbf", SVMConst::RBF, 0.0},
    };
    for (const Case& c : cases) {
        SVMSettings settings = testdata::ClassifierSettings();
        settings.SetKernelType(c.type);
        settings.SetGamma(0.2);
        settings.SetC(1.0);
        std::unique_ptr<ClassifierRun> plain;
        {
            testdata::PlainKernels off;
            plain = std::make_unique<ClassifierRun>(ds, settings, &other.records);
            ASSERT_FALSE(plain->kernel->UsedDenseBlocks());
            ASSERT_TRUE(plain->Train().IsOK()) << c.name;
        }
        ClassifierRun fast(ds, settings, &other.records);
        ASSERT_TRUE(fast.kernel->UsedDenseBlocks());
        ASSERT_TRUE(fast.Train().IsOK()) << c.name;
        ASSERT_GT(fast.Model()->GetNumOfSupportVectors(), 64u) << c.name;
        testdata::ExpectSameModel(*fast.Model(), *plain->Model(), c.tolerance, c.name);
        // The kernel matrix is the merge's bit for bit, so the solves are too.
        const std::size_t n = fast.training->GetNumOfRows();
        EXPECT_EQ(std::memcmp(fast.kernel->GetValues(), plain->kernel->GetValues(), n * (n + 1) / 2 * sizeof(double)),
                  0);
        for (std::size_t r = 0; r < other.records.size(); r += 3) {
            SVMOutput a(3);
            SVMOutput b(3);
            ASSERT_TRUE(fast.classifier->Score(fast.Row(other.records[r]), &a).IsOK());
            ASSERT_TRUE(plain->classifier->Score(plain->Row(other.records[r]), &b).IsOK());
            EXPECT_EQ(a.GetWinningIndex(), b.GetWinningIndex()) << c.name << ", record " << r;
            for (int k = 0; k < 3; ++k) {
                testdata::ExpectClose(a.GetOutProbabilities()[static_cast<std::size_t>(k)],
                                      b.GetOutProbabilities()[static_cast<std::size_t>(k)], c.tolerance,
                                      std::string(c.name) + ", record " + std::to_string(r));
            }
        }
    }
}
