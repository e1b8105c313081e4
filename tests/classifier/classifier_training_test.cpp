// C-SVC training: one solve per class pair in pair order, the merge of the
// pairs' support rows, biases by pair position, the probability phase and
// the failures of training.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "interface/PollCountCancel.h"
#include "interface/StatusCodes.h"
#include "model/SVMOutput.h"
#include "solver/SVMQPProblem.h"
#include "support/ClassifierFixture.h"
#include "support/PollBudget.h"

namespace Code = ZanSvm::StatusCode;
using testdata::ClassifierRun;

namespace {

// Records the class pair of every subproblem it is asked to solve, and
// cancels the host's cancel object before solving the pair numbered cancelAt.
class RecordingClassifier : public SVMCClassifier {
public:
    using SVMCClassifier::SVMCClassifier;

    ZanSvm::ZanStatus SolvePair(SVMQPProblem& problem, unsigned l, double Cp, double Cn,
                                std::vector<double>& alpha, double& rho) override {
        int pos = -1;
        int neg = -1;
        for (std::size_t v = 0; v < problem.GetNumOfVariables(); ++v) {
            const int cls = static_cast<int>(training->GetRow(problem.GetIndexMap()[v])->target);
            (problem.GetLabels()[v] > 0 ? pos : neg) = cls;
        }
        pairs.emplace_back(pos, neg);
        if (static_cast<int>(pairs.size()) == cancelAt) cancel->Cancel();
        return SVMCClassifier::SolvePair(problem, l, Cp, Cn, alpha, rho);
    }

    const SVMDataSet* training = nullptr;
    PollCountCancel* cancel = nullptr;
    int cancelAt = 0;
    std::vector<std::pair<int, int>> pairs;
};

// Puts a classifier of a test's subclass in the run's place; returns it.
template <class Classifier>
Classifier* Install(ClassifierRun& run) {
    Classifier* made = nullptr;
    run.Replace([&](SVMSettings* s, SVMKernelMatrix* k, SVMDataSet* t, SVMDataSet* p) {
        auto c = std::make_unique<Classifier>(s, k, t, p);
        made = c.get();
        return std::unique_ptr<SVMCClassifier>(c.release());
    });
    return made;
}

RecordingClassifier* MakeRecording(ClassifierRun& run) {
    RecordingClassifier* made = Install<RecordingClassifier>(run);
    made->training = run.training.get();
    return made;
}

using Entries = std::vector<std::pair<std::uint32_t, double>>;

// Answers each solve with scripted multipliers and rho (by pair number),
// so the bookkeeping of Train is checked apart from the solver.
class ScriptedClassifier : public SVMCClassifier {
public:
    struct Solution {
        std::vector<double> alpha;  // by variable; missing entries are 0.0
        double rho;
    };

    using SVMCClassifier::SVMCClassifier;

    ZanSvm::ZanStatus SolvePair(SVMQPProblem& /*problem*/, unsigned l, double /*Cp*/, double /*Cn*/,
                                std::vector<double>& alpha, double& rho) override {
        const Solution& next = script.at(calls++);
        sizes.push_back(l);
        alpha.assign(l, 0.0);
        for (std::size_t t = 0; t < next.alpha.size() && t < l; ++t) alpha[t] = next.alpha[t];
        rho = next.rho;
        return ZanSvm::ZanStatus();
    }

    std::vector<Solution> script;
    std::vector<unsigned> sizes;
    std::size_t calls = 0;
};

ScriptedClassifier* MakeScripted(ClassifierRun& run, std::vector<ScriptedClassifier::Solution> script) {
    ScriptedClassifier* made = Install<ScriptedClassifier>(run);
    made->script = std::move(script);
    return made;
}

// Replaces rho of one pair of the real solution.
class ShiftedClassifier : public SVMCClassifier {
public:
    using SVMCClassifier::SVMCClassifier;

    ZanSvm::ZanStatus SolvePair(SVMQPProblem& problem, unsigned l, double Cp, double Cn,
                                std::vector<double>& alpha, double& rho) override {
        const ZanSvm::ZanStatus status = SVMCClassifier::SolvePair(problem, l, Cp, Cn, alpha, rho);
        if (calls++ == shiftedPair) rho = replacement;
        return status;
    }

    unsigned shiftedPair = 0;
    double replacement = 0.0;
    unsigned calls = 0;
};

}  // namespace

TEST(ClassifierTraining, TwoSeparableClassesGiveOnePairWithOneEntryPerSupportVector) {
    ClassifierRun run(testdata::Blobs(2, 20, 2, 4.0, 0.3), testdata::ClassifierSettings());
    ASSERT_TRUE(run.Train().IsOK());
    const SVMModelInfo* model = run.Model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetNumOfClass(), 2u);
    ASSERT_GE(model->GetNumOfSupportVectors(), 2u);
    EXPECT_THROW(model->GetBias(1u), std::out_of_range);  // one pair, one bias
    std::uint32_t previous = 0;
    for (unsigned s = 0; s < model->GetNumOfSupportVectors(); ++s) {
        const supportVector* sv = model->GetSupportVector(s);
        if (s > 0) {
            EXPECT_GT(sv->record, previous);
        }
        previous = sv->record;
        ASSERT_EQ(sv->coefficients.size(), 1u);
        EXPECT_EQ(sv->coefficients[0].first, 1u - sv->target);
        EXPECT_GT(sv->coefficients[0].second, 0.0);
    }
    // The decision function favours class 0 with positive values.
    for (std::size_t r = 0; r < run.training->GetNumOfRows(); ++r) {
        const SVMDataRow* row = run.training->GetRow(r);
        const double f = run.classifier->DecisionValue(*row, 0, 1);
        EXPECT_EQ(f > 0.0, row->target == 0.0) << "row " << r;
    }
}

// Pair order and the merge, checked against solving every pair on its own.
class ClassifierPairs : public ::testing::TestWithParam<int> {};

TEST_P(ClassifierPairs, PairsAreSolvedInOrderAndMergedOncePerRow) {
    const int k = GetParam();
    ClassifierRun run(testdata::Blobs(k, 12, 2, 2.0, 0.8), testdata::ClassifierSettings(false));
    RecordingClassifier* recording = MakeRecording(run);
    ASSERT_TRUE(run.Train().IsOK());

    std::vector<std::pair<int, int>> order;
    for (int i = 0; i < k; ++i) {
        for (int j = i + 1; j < k; ++j) order.emplace_back(i, j);
    }
    EXPECT_EQ(recording->pairs, order);

    // Solve each pair again by itself and merge by hand.
    SVMQPProblem problem(run.training.get(), &run.settings, run.kernel.get());
    std::map<std::uint32_t, Entries> expected;
    std::vector<double> bias;
    for (const auto& [i, j] : order) {
        recording->SetUpClassPair(problem, i, j);
        std::vector<double> alpha;
        double rho = 0.0;
        SVMCClassifier plain(&run.settings, run.kernel.get(), run.training.get(), run.training.get());
        ASSERT_TRUE(plain.SolvePair(problem, problem.GetNumOfVariables(), 10.0, 10.0, alpha, rho).IsOK());
        bool any = false;
        for (std::size_t t = 0; t < alpha.size(); ++t) {
            if (alpha[t] > 0.0) {
                const std::uint32_t rowPos = static_cast<std::uint32_t>(problem.GetIndexMap()[t]);
                expected[rowPos].emplace_back(problem.GetLabels()[t] > 0 ? j : i, alpha[t]);
                any = true;
            }
        }
        bias.push_back(any ? -rho : 0.0);
    }

    const SVMModelInfo* model = run.Model();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetNumOfSupportVectors(), expected.size());
    unsigned s = 0;
    bool someRowInSeveralPairs = false;
    for (const auto& [rowPos, entries] : expected) {
        const supportVector* sv = model->GetSupportVector(s++);
        EXPECT_EQ(sv->record, rowPos);
        EXPECT_EQ(sv->target, static_cast<std::uint32_t>(run.training->GetRow(rowPos)->target));
        EXPECT_EQ(sv->coefficients, entries) << "row " << rowPos;
        someRowInSeveralPairs = someRowInSeveralPairs || entries.size() > 1;
        for (std::size_t e = 1; e < sv->coefficients.size(); ++e) {
            EXPECT_LT(sv->coefficients[e - 1].first, sv->coefficients[e].first);
        }
    }
    EXPECT_TRUE(someRowInSeveralPairs);
    for (std::size_t p = 0; p < bias.size(); ++p) {
        EXPECT_EQ(model->GetBias(static_cast<unsigned>(p)), bias[p]);
        EXPECT_EQ(model->GetParamA(static_cast<unsigned>(p)), 0.0);
        EXPECT_EQ(model->GetParamB(static_cast<unsigned>(p)), 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(ThreeAndFourClasses, ClassifierPairs, ::testing::Values(3, 4));

// The classifier keeps its pair solver from one solve to the next: a solve
// after a warm-started one of another size must equal a fresh solver's.
TEST(ClassifierTraining, ASolverUsedAgainSolvesAsAFreshOne) {
    ClassifierRun run(testdata::Blobs(3, 12, 2, 2.0, 0.8), testdata::ClassifierSettings(false));
    ASSERT_TRUE(run.Train().IsOK());
    SVMQPProblem problem(run.training.get(), &run.settings, run.kernel.get());
    SVMCClassifier reused(&run.settings, run.kernel.get(), run.training.get(), run.training.get());
    struct Step {
        int i, j;
        bool warm;
    };
    // Each expected figure from a classifier of its own, whose solver is new.
    auto freshSolve = [&](std::vector<double>& alpha, double& rho) {
        SVMCClassifier plain(&run.settings, run.kernel.get(), run.training.get(), run.training.get());
        return plain.SolvePair(problem, problem.GetNumOfVariables(), 10.0, 10.0, alpha, rho);
    };
    for (const Step& step : {Step{0, 1, false}, Step{0, 1, true}, Step{1, 2, false}, Step{0, 2, true}}) {
        reused.SetUpClassPair(problem, step.i, step.j);
        std::vector<double> start;
        double rho = 0.0;
        if (step.warm) {
            // Half a cold solution: feasible, and the solve ends elsewhere within the tolerance.
            ASSERT_TRUE(freshSolve(start, rho).IsOK());
            for (double& a : start) a /= 2.0;
        }
        std::vector<double> expected = start;
        double expectedRho = 0.0;
        ASSERT_TRUE(freshSolve(expected, expectedRho).IsOK());
        std::vector<double> alpha = start;
        ASSERT_TRUE(reused.SolvePair(problem, problem.GetNumOfVariables(), 10.0, 10.0, alpha, rho).IsOK());
        EXPECT_EQ(alpha, expected) << "pair " << step.i << "-" << step.j << (step.warm ? " warm" : "");
        EXPECT_EQ(rho, expectedRho);
    }
}

TEST(ClassifierTraining, FewerThanTwoClassesBuildNoModel) {
    for (int k : {0, 1}) {
        ClassifierRun run(testdata::Blobs(2, 5, 1, 3.0, 0.3), testdata::ClassifierSettings(), nullptr, k);
        const ZanSvm::ZanStatus status = run.Train();
        EXPECT_EQ(status.GetErrorCode(), Code::TooFewSupportVectors) << "K = " << k;
        EXPECT_TRUE(status.IsError());
        EXPECT_EQ(run.Model(), nullptr);
        EXPECT_EQ(run.classifier->GetStatus(), status);
    }
}

TEST(ClassifierTraining, RowsOfClassesBeyondKTakePartInNoPair) {
    ClassifierRun run(testdata::Blobs(3, 10, 2, 3.0, 0.5), testdata::ClassifierSettings(false), nullptr, 2);
    ASSERT_TRUE(run.Train().IsOK());
    for (unsigned s = 0; s < run.Model()->GetNumOfSupportVectors(); ++s) {
        EXPECT_LT(run.Model()->GetSupportVector(s)->target, 2u);
    }
}

TEST(ClassifierTraining, CancellationDuringTheThirdPairLeavesNoModel) {
    ClassifierRun run(testdata::Blobs(3, 10, 2, 2.0, 0.6), testdata::ClassifierSettings());
    RecordingClassifier* recording = MakeRecording(run);
    PollCountCancel cancel;
    run.settings.SetCancelPointer(&cancel);
    recording->cancel = &cancel;
    recording->cancelAt = 3;

    const ZanSvm::ZanStatus status = run.Train();
    EXPECT_EQ(status.GetErrorCode(), Code::Cancelled);
    EXPECT_TRUE(status.IsError());
    EXPECT_EQ(recording->pairs.size(), 3u);
    EXPECT_EQ(run.Model(), nullptr);
    EXPECT_EQ(run.classifier->GetStatus(), status);

    std::ostringstream dump;
    run.classifier->Display(dump);
    EXPECT_EQ(dump.str(), "\nStart of SVMCClassifier display\nEnd of SVMClassifier display\n");
}

TEST(ClassifierTraining, DisplayPrintsTheModelStoreBetweenItsLines) {
    ClassifierRun run(testdata::Blobs(2, 6, 1, 3.0, 0.3), testdata::ClassifierSettings());
    ASSERT_TRUE(run.Train().IsOK());
    std::ostringstream model;
    run.Model()->Display(model);
    std::ostringstream dump;
    run.classifier->Display(dump);
    EXPECT_EQ(dump.str(), "\nStart of SVMCClassifier display\n" + model.str() + "End of SVMClassifier display\n");
}

// A probability set without class 2: pairs (0,2) and (1,2) are skipped with
// a warning each and keep zero parameters; (0,1) is fitted.
TEST(ClassifierProbability, PairsWithoutRowsOfAClassWarnAndStayUnfitted) {
    const testdata::DataSet ds = testdata::Blobs(3, 10, 2, 2.0, 0.6);
    const auto probability = testdata::WithoutClasses(ds.records, {2});
    ClassifierRun run(ds, testdata::ClassifierSettings(), &probability);
    const ZanSvm::ZanStatus status = run.Train();
    EXPECT_EQ(status, ZanSvm::ZanStatus(Code::ClassMissingInProbabilityData, true));
    ASSERT_EQ(run.classifier->GetWarnings().size(), 2u);
    for (const auto& w : run.classifier->GetWarnings()) EXPECT_EQ(w, status);
    const SVMModelInfo* model = run.Model();
    EXPECT_NE(model->GetParamA(0, 1), 0.0);
    for (unsigned other : {0u, 1u}) {
        EXPECT_EQ(model->GetParamA(other, 2), 0.0);
        EXPECT_EQ(model->GetParamB(other, 2), 0.0);
    }
}

// Priors 3 (class 0, label +1) and 5: a fit cancelled at its first poll keeps
// its start point A = 0, B = ln(6/4), so every row scores 1 / (1 + 1.5) = 0.4.
TEST(ClassifierProbability, FitStartPointFromThePriorsShowsInTheScores) {
    const testdata::DataSet ds = testdata::ThreeAgainstFive();
    std::size_t solverPolls = 0;
    {
        ClassifierRun counting(ds, testdata::ClassifierSettings(false));
        PollCountCancel never;
        counting.settings.SetCancelPointer(&never);
        ASSERT_TRUE(counting.Train().IsOK());
        solverPolls = never.GetPolls();
    }
    ClassifierRun run(ds, testdata::ClassifierSettings(true));
    PollCountCancel atFit(solverPolls + 1);
    run.settings.SetCancelPointer(&atFit);
    ASSERT_TRUE(run.Train().IsOK());
    EXPECT_EQ(run.Model()->GetParamA(0u), 0.0);
    EXPECT_DOUBLE_EQ(run.Model()->GetParamB(0u), std::log(6.0 / 4.0));

    SVMOutput out(2);
    ASSERT_TRUE(run.classifier->Score(run.Row(ds.records[0]), &out).IsOK());
    EXPECT_DOUBLE_EQ(out.GetOutProbabilities(0), 0.4);
    EXPECT_DOUBLE_EQ(out.GetOutProbabilities(1), 0.6);
    EXPECT_EQ(out.GetWinningIndex(), 1);
}

// Blobs(3, 4, ...) interleaves the classes, so row r has class r % 3 and
// pair (i, j) sees the rows of its two classes in training order.
TEST(ClassifierTraining, ScriptedSolutionsGiveSupportListsBiasesAndMerge) {
    ClassifierRun run(testdata::Blobs(3, 4, 1, 3.0, 0.3), testdata::ClassifierSettings(false));
    // (0,1): variables are rows 0 1 3 4 6 7 9 10; (1,2): rows 1 2 4 5 7 8 10 11.
    ScriptedClassifier* scripted = MakeScripted(run, {{{0.0, 0.25, 1e-300}, 0.5},  // row 0 has alpha exactly 0
                                                      {{}, 7.0},                    // no support: bias 0, not -7
                                                      {{0.75, 0.125}, -2.0}});
    ASSERT_TRUE(run.Train().IsOK());
    EXPECT_EQ(scripted->sizes, (std::vector<unsigned>{8, 8, 8}));

    const SVMModelInfo* model = run.Model();
    ASSERT_NE(model, nullptr);
    const std::vector<std::pair<std::uint32_t, Entries>> expected = {
        {1, {{0, 0.25}, {2, 0.75}}},  // class 1: entry of (0,1), then of (1,2)
        {2, {{1, 0.125}}},
        {3, {{1, 1e-300}}},
    };
    ASSERT_EQ(model->GetNumOfSupportVectors(), expected.size());
    for (unsigned s = 0; s < expected.size(); ++s) {
        const supportVector* sv = model->GetSupportVector(s);
        EXPECT_EQ(sv->record, expected[s].first);
        EXPECT_EQ(sv->target, expected[s].first % 3);
        EXPECT_EQ(sv->coefficients, expected[s].second) << "row " << expected[s].first;
    }
    EXPECT_EQ(model->GetBias(0u), -0.5);
    EXPECT_EQ(model->GetBias(1u), 0.0);
    EXPECT_EQ(model->GetBias(2u), 2.0);
}

TEST(ClassifierTraining, OneSupportRowOverAllPairsBuildsNoModel) {
    ClassifierRun run(testdata::Blobs(3, 4, 1, 3.0, 0.3), testdata::ClassifierSettings(true));
    // Row 1 supports (0,1) and (1,2): still one distinct row.
    MakeScripted(run, {{{0.0, 0.5}, 1.0}, {{}, 0.0}, {{0.5}, 1.0}});
    const ZanSvm::ZanStatus status = run.Train();
    EXPECT_EQ(status, ZanSvm::ZanStatus(Code::TooFewSupportVectors, false));
    EXPECT_EQ(run.Model(), nullptr);
    EXPECT_EQ(run.classifier->GetStatus(), status);
    EXPECT_TRUE(run.classifier->GetWarnings().empty());
}

// A pair whose bias is not a number cannot be fitted (150003): it keeps zero
// parameters, the other pairs are still fitted, and the phase fails with it
// wherever the pair comes in the pair order.
TEST(ClassifierProbability, FailedFitOfAnyPairFailsThePhase) {
    const testdata::DataSet ds = testdata::Blobs(3, 10, 2, 2.0, 0.6);
    for (unsigned shifted : {0u, 1u, 2u}) {
        ClassifierRun run(ds, testdata::ClassifierSettings(true));
        ShiftedClassifier* made = Install<ShiftedClassifier>(run);
        ASSERT_NE(made, nullptr);
        made->shiftedPair = shifted;
        made->replacement = std::numeric_limits<double>::quiet_NaN();
        const ZanSvm::ZanStatus status = run.Train();
        const SVMModelInfo* model = run.Model();
        ASSERT_NE(model, nullptr) << "a failed fit leaves the model store";
        for (unsigned p = 0; p < 3; ++p) {
            if (p == shifted) {
                EXPECT_EQ(model->GetParamA(p), 0.0) << p;
                EXPECT_EQ(model->GetParamB(p), 0.0) << p;
            } else {
                EXPECT_LT(model->GetParamA(p), 0.0) << p;
            }
        }
        EXPECT_TRUE(run.classifier->GetWarnings().empty());
        EXPECT_EQ(status, ZanSvm::ZanStatus(Code::LineSearchFailed, false)) << "pair " << shifted;
        EXPECT_EQ(run.classifier->GetStatus(), status);
    }
    // A warning of a later pair does not hide the error; the warnings stay.
    const auto probability = testdata::WithoutClasses(ds.records, {2});
    ClassifierRun run(ds, testdata::ClassifierSettings(true), &probability);
    ShiftedClassifier* made = Install<ShiftedClassifier>(run);
    ASSERT_NE(made, nullptr);
    made->replacement = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(run.Train(), ZanSvm::ZanStatus(Code::LineSearchFailed, false));
    EXPECT_EQ(run.classifier->GetWarnings().size(), 2u);
}

// The decision values of the training rows come from the kernel matrix;
// those of other rows from the kernel. Given the same rows both ways, the
// fitted parameters agree to rounding, for two classes and for the pairs of
// many classes (each row feeds only the pairs of its own class).
TEST(ClassifierProbability, TrainingRowsFromTheMatrixFitAsSeparateRows) {
    struct Case {
        const char* what;
        int classes;
        SVMConst::KernelFunctionType kernel;
    };
    for (const Case& c : {Case{"two classes, RBF", 2, SVMConst::RBF}, Case{"five classes, RBF", 5, SVMConst::RBF},
                          Case{"four classes, polynomial", 4, SVMConst::Polynomial}}) {
        SCOPED_TRACE(c.what);
        const testdata::DataSet ds = testdata::Blobs(c.classes, 25, 3, 1.0, 1.0);
        SVMSettings settings = testdata::ClassifierSettings(true);
        settings.SetKernelType(c.kernel);
        settings.SetC(1.0);
        ClassifierRun fromMatrix(ds, settings);
        ClassifierRun separate(ds, settings, &ds.records);
        ASSERT_TRUE(fromMatrix.Train().IsOK());
        ASSERT_TRUE(separate.Train().IsOK());
        const SVMModelInfo* a = fromMatrix.Model();
        const SVMModelInfo* b = separate.Model();
        for (unsigned p = 0; p < SVMModelInfo::NumOfPairs(static_cast<unsigned>(c.classes)); ++p) {
            EXPECT_NE(a->GetParamA(p), 0.0) << p;
            EXPECT_NEAR(a->GetParamA(p), b->GetParamA(p), 1e-12 * std::fabs(b->GetParamA(p))) << p;
            EXPECT_NEAR(a->GetParamB(p), b->GetParamB(p), 1e-12 * std::max(1.0, std::fabs(b->GetParamB(p)))) << p;
        }
    }
}

// The merge of the pairs' support lists and the probability phase are long
// with many classes; each polls once per budget of work. With a budget of one
// unit every step polls: once per pair in the merge, once per probability
// row for its decision values and once per pair before its fit.
TEST(ClassifierProbability, LongLoopsPollOncePerBudget) {
    const testdata::DataSet ds = testdata::Blobs(12, 3, 2, 2.0, 0.6);
    const std::size_t pairs = 12 * 11 / 2;
    const std::size_t rows = ds.records.size();
    for (bool separate : {false, true}) {
        SCOPED_TRACE(separate ? "separate probability rows" : "training rows");
        std::size_t polls[2] = {0, 0};
        for (int b = 0; b < 2; ++b) {
            const harness::PollBudget budget(b == 0 ? WorkPoller::kDefaultUnitsPerPoll : 1);
            ClassifierRun run(ds, testdata::ClassifierSettings(true), separate ? &ds.records : nullptr);
            PollCountCancel never;
            run.settings.SetCancelPointer(&never);
            ASSERT_TRUE(run.Train().IsOK());
            polls[b] = never.GetPolls();
        }
        EXPECT_EQ(polls[1] - polls[0], pairs + rows + pairs);
    }
}
