// Cross-validation on one kernel matrix against separate builds on each
// fold's other records: the same multipliers, predictions and scores; and its
// refusals, cancellation and progress.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "classifier/SVMFoldSolver.h"
#include "data/SVMFolds.h"
#include "driver/SVMExtras.h"
#include "interface/MemoryRecordSource.h"
#include "interface/PollCountCancel.h"
#include "interface/ProgressReport.h"
#include "interface/RecordingProgressListener.h"
#include "interface/StatusCodes.h"
#include "interface/WorkPoller.h"
#include "model/SVMModelInfo.h"
#include "regressor/SVMRegressorFolds.h"
#include "solver/SVMQPProblem.h"
#include "support/AlgorithmFixture.h"
#include "support/ClassifierFixture.h"
#include "support/RegressionData.h"

namespace Code = ZanSvm::StatusCode;
using testdata::AlgorithmRun;
using ZanSvm::ZanStatus;

namespace {

ZanStatus Err(long code) { return ZanStatus(code, false); }

// The fixed default seed gives repeated calls the same folds, which the tests rely on when they
// compare two results entry by entry. Each call also reads from a source of its own.
ZanStatus CrossValidateRecords(const testdata::DataSet& ds, const SVMSettings& settings, int folds,
                               const std::vector<double>& c, const std::vector<double>& eps,
                               const SVMBuildExtras& extras, SVMCrossValidationResult* result, std::uint64_t seed = 9) {
    MemoryRecordSource source(ds.records);
    return CrossValidate(settings, ds.varList, &source, folds, seed, c, eps, extras, result);
}

// The records whose fold is not f, in order; rows index the records the data set kept.
std::vector<ZanCommon::Record> Complement(const testdata::DataSet& ds, const std::vector<int>& foldOfRecord, int f) {
    // The order is kept because the callers map row i of a separate build to the i-th kept row
    // outside fold f. A record with fold -1 was skipped by the data set and is in no complement.
    std::vector<ZanCommon::Record> out;
    for (std::size_t r = 0; r < ds.records.size(); ++r) {
        if (foldOfRecord[r] >= 0 && foldOfRecord[r] != f) out.push_back(ds.records[r]);
    }
    return out;
}

// The allowed gap grows with the larger magnitude: at 1e-12, values near 50 may differ by about
// 5e-11. A NaN on either side makes the comparison false and fails the check.
void ExpectRelative(double a, double b, double tolerance, const char* what) {
    EXPECT_LE(std::fabs(a - b), tolerance * std::max(std::fabs(a), std::fabs(b)) + 1e-300)
        << what << ' ' << a << ' ' << b;
}

}  // namespace

// Every fold and C: the pair multipliers equal a separate build's on the
// fold's other records to 1e-12, and so do the votes and the accuracy.
TEST(CrossValidate, ClassifierFoldsEqualSeparateBuilds) {
    const int K = 3;
    const int folds = 3;
    // Three classes of 14 give 42 records. The insertion below makes them 43 and puts the skipped
    // one at index 5, so record numbers and row numbers differ from there on.
    testdata::DataSet ds = testdata::Blobs(K, 14, 2, 1.6, 0.7, 77);
    // A record the data set skips: no fold, no prediction.
    ds.records.insert(ds.records.begin() + 5,
                      ZanCommon::Record(std::vector<double>{1.0, std::numeric_limits<double>::quiet_NaN(), 0.0}));
    SVMSettings settings = testdata::ClassifierSettings(false);
    SVMBuildExtras extras;
    // The same weights have to reach the cross-validation, the internal solver and each separate
    // build, or the multipliers could not be expected to agree.
    extras.classWeights = {1.0, 3.0, 0.5};
    const std::vector<double> cs = {0.5, 8.0};
    SVMCrossValidationResult result;
    ASSERT_TRUE(CrossValidateRecords(ds, settings, folds, cs, {}, extras, &result).IsOK());
    ASSERT_EQ(result.foldOfRecord.size(), ds.records.size());
    EXPECT_EQ(result.foldOfRecord[5], -1);
    // No epsilon list was passed, so the grid has the one epsilon of the settings and each grid
    // point is simply a C.
    EXPECT_EQ(result.epsilonValues, std::vector<double>{settings.GetEpsilon()});
    ASSERT_EQ(result.foldScores.size(), cs.size());

    // The folds on the kept rows, and the internal solves to read the multipliers.
    testdata::ClassifierRun all(ds, settings);
    all.classifier->SetBuildExtras(extras);
    // Rows number the kept records alone: records 0 to 4 keep their numbers, record 5 has none and
    // record 6 becomes row 5.
    std::vector<int> foldOfRow;
    for (const int f : result.foldOfRecord) {
        if (f >= 0) foldOfRow.push_back(f);
    }
    // One problem over the whole training set serves all folds and values of C. It is given the
    // address of all.settings, so C is changed in that object, while the separate builds get the
    // copy s.
    SVMQPProblem problem(all.training.get(), &all.settings, all.kernel.get());
    for (std::size_t ci = 0; ci < cs.size(); ++ci) {
        all.settings.SetC(cs[ci]);
        for (int f = 0; f < folds; ++f) {
            SVMSettings s = settings;
            s.SetC(cs[ci]);
            AlgorithmRun separate(ds, s);
            SVMBuildExtras weights;
            weights.classWeights = extras.classWeights;
            ASSERT_TRUE(SetBuildExtras(*separate.algorithm, weights).IsOK());
            ASSERT_TRUE(separate.Build(Complement(ds, result.foldOfRecord, f)).IsOK());

            std::vector<SVMFoldFunction> pairs;
            // Solves on the rows outside fold f and yields one function per class pair, three for
            // K = 3. Its rows are numbered on the full training set, not on the fold's own.
            ASSERT_TRUE(SolveClassifierFold(*all.classifier, problem, K, foldOfRow, f, pairs).IsOK());
            // Row positions of the separate build's training set on the full one.
            std::vector<std::uint32_t> rowOf;
            // With folds {0, 1, 2, 0} and f = 0, rowOf becomes {1, 2}, so record 1 of the separate
            // build is row 2 of the full set.
            for (std::uint32_t r = 0; r < foldOfRow.size(); ++r) {
                if (foldOfRow[r] != f) rowOf.push_back(r);
            }
            const SVMModelInfo* model = separate.Concrete().GetModeler()->GetModelInfo();
            // The model lists coefficients by support vector; this regroups them into one list per
            // class pair, the shape in which the fold solver returns them.
            std::vector<std::vector<std::pair<std::uint32_t, double>>> expected(pairs.size());
            for (unsigned s2 = 0; s2 < model->GetNumOfSupportVectors(); ++s2) {
                const supportVector* sv = model->GetSupportVector(s2);
                for (const auto& e : sv->coefficients) {
                    // A pair is filed under its lower class first. A vector of class 2 with a
                    // coefficient against class 0 goes to pair (0, 2), and its coefficient changes
                    // sign because its own class is the higher one.
                    const unsigned lo = std::min(sv->target, e.first);
                    const unsigned hi = std::max(sv->target, e.first);
                    expected[SVMModelInfo::PairPosition(lo, hi, K)].emplace_back(
                        rowOf[sv->record], sv->target < e.first ? e.second : -e.second);
                }
            }
            for (std::size_t p = 0; p < pairs.size(); ++p) {
                // The sizes must agree before both lists are read by one index. The rows are then
                // compared position by position, so their order counts too.
                ASSERT_EQ(pairs[p].rows.size(), expected[p].size()) << "pair " << p;
                for (std::size_t t = 0; t < expected[p].size(); ++t) {
                    EXPECT_EQ(pairs[p].rows[t], expected[p][t].first);
                    ExpectRelative(pairs[p].coef[t], expected[p][t].second, 1e-12, "alpha");
                }
                ExpectRelative(pairs[p].bias, model->GetBias(static_cast<unsigned>(p)), 1e-12, "bias");
            }

            // The separate build's votes on the fold's records.
            SVMDecisionScorer scorer(*separate.algorithm);
            int hits = 0;
            int count = 0;
            for (std::size_t r = 0; r < ds.records.size(); ++r) {
                // A skipped record carries -1 and matches no fold, so it enters neither the hits
                // nor the count.
                if (result.foldOfRecord[r] != f) continue;
                int winner = -1;
                ASSERT_TRUE(scorer.Decide(ds.records[r], nullptr, nullptr, &winner).IsOK());
                EXPECT_EQ(result.outOfFold[ci][r], winner) << "record " << r;
                hits += winner == static_cast<int>(ds.records[r][0]);
                ++count;
            }
            // Both sides are a whole number of hits divided by the number of records in the fold,
            // so they can be compared exactly, and one changed vote would show.
            EXPECT_EQ(result.foldScores[ci][f], static_cast<double>(hits) / count);
        }
        // NaN is unequal even to itself, so the missing prediction of the skipped record has to be
        // tested with isnan.
        EXPECT_TRUE(std::isnan(result.outOfFold[ci][5]));
    }
}

// Every fold, C and epsilon: multipliers and out-of-fold predictions equal a
// separate build's; the fold's score is the mean squared error of them.
TEST(CrossValidate, RegressorFoldsEqualSeparateBuilds) {
    const int folds = 4;
    const testdata::DataSet ds = testdata::LinearRegression(40, 2, 2.0, 0.5, 21);
    SVMSettings settings = testdata::RegressionSettings(SVMConst::RBF, 1.0, 0.1);
    settings.SetGamma(0.5);
    const std::vector<double> cs = {1.0, 30.0};
    const std::vector<double> eps = {0.05, 0.4};
    SVMCrossValidationResult result;
    ASSERT_TRUE(CrossValidateRecords(ds, settings, folds, cs, eps, SVMBuildExtras(), &result).IsOK());
    EXPECT_EQ(result.cValues, cs);
    EXPECT_EQ(result.epsilonValues, eps);
    ASSERT_EQ(result.foldScores.size(), 4u);

    testdata::RegressionHarness all(settings, ds);
    SVMQPProblem problem(all.training.get(), &all.settings, all.kernel.get());
    for (std::size_t ci = 0; ci < cs.size(); ++ci) {
        for (std::size_t ei = 0; ei < eps.size(); ++ei) {
            // Epsilon runs fastest in the grid: C = 30 (ci = 1) with epsilon 0.05 (ei = 0) is grid
            // point 1 * 2 + 0 = 2.
            const std::size_t g = ci * eps.size() + ei;
            all.settings.SetC(cs[ci]);
            all.settings.SetEpsilon(eps[ei]);
            for (int f = 0; f < folds; ++f) {
                SVMSettings s = settings;
                s.SetC(cs[ci]);
                s.SetEpsilon(eps[ei]);
                AlgorithmRun separate(ds, s);
                ASSERT_TRUE(separate.Build(Complement(ds, result.foldOfRecord, f)).IsOK());

                SVMFoldFunction fn;
                // This data set skips no record, so record numbers are row numbers and the fold
                // list can be passed as it is; the classifier test has to drop the -1 entry first.
                ASSERT_TRUE(SolveRegressorFold(all.settings, problem, result.foldOfRecord, f, fn).IsOK());
                std::vector<std::uint32_t> rowOf;
                for (std::uint32_t r = 0; r < result.foldOfRecord.size(); ++r) {
                    if (result.foldOfRecord[r] != f) rowOf.push_back(r);
                }
                const SVMModelInfo* model = separate.Concrete().GetModeler()->GetModelInfo();
                ASSERT_EQ(fn.rows.size(), model->GetNumOfSupportVectors());
                for (unsigned k = 0; k < model->GetNumOfSupportVectors(); ++k) {
                    EXPECT_EQ(fn.rows[k], rowOf[model->GetSupportVector(k)->record]);
                    // Regression has a single function, so a support vector's coefficient is at
                    // position 0, and it is compared with the sign it is stored with.
                    ExpectRelative(fn.coef[k], model->GetSupportVector(k)->coefficients[0].second, 1e-12, "alpha");
                }
                ExpectRelative(fn.bias, model->GetBias(0u), 1e-12, "bias");

                SVMDecisionScorer scorer(*separate.algorithm);
                double squares = 0.0;
                int count = 0;
                for (std::size_t r = 0; r < ds.records.size(); ++r) {
                    if (result.foldOfRecord[r] != f) continue;
                    double value = 0.0;
                    ASSERT_TRUE(scorer.Predict(ds.records[r], &value).IsOK());
                    ExpectRelative(result.outOfFold[g][r], value, 1e-12, "prediction");
                    squares += (value - ds.records[r][0]) * (value - ds.records[r][0]);
                    ++count;
                }
                // The tolerance is wider than for predictions because a residual is the difference
                // of two close numbers. A prediction of 10 that is off by 1e-11 leaves a residual
                // of 0.1 with a relative error of 1e-10.
                ExpectRelative(result.foldScores[g][f], squares / count, 1e-10, "mse");
            }
        }
    }
}

// Stage 0, 2, then one report per fold and grid point; a listener does not
// change the result.
TEST(CrossValidate, ReportsProgressLikeABuild) {
    const testdata::DataSet ds = testdata::Blobs(2, 10, 2, 3.0, 0.5);
    SVMSettings settings = testdata::ClassifierSettings(false);
    SVMCrossValidationResult quiet;
    ASSERT_TRUE(CrossValidateRecords(ds, settings, 3, {1.0, 2.0}, {}, SVMBuildExtras(), &quiet).IsOK());
    RecordingProgressListener listener;
    settings.SetProgressListener(&listener);
    SVMCrossValidationResult heard;
    ASSERT_TRUE(CrossValidateRecords(ds, settings, 3, {1.0, 2.0}, {}, SVMBuildExtras(), &heard).IsOK());
    // Three folds times two values of C make six reports of stage 4.
    EXPECT_EQ(listener.GetStages(), (std::vector<int>{0, 2, 4, 4, 4, 4, 4, 4}));
    EXPECT_EQ(heard.foldScores, quiet.foldScores);
    EXPECT_EQ(heard.foldOfRecord, quiet.foldOfRecord);

    const testdata::DataSet reg = testdata::LinearRegression(12, 1, 0.0, 0.2);
    SVMSettings rs = testdata::RegressionSettings(SVMConst::RBF);
    RecordingProgressListener regListener;
    rs.SetProgressListener(&regListener);
    SVMCrossValidationResult regResult;
    ASSERT_TRUE(CrossValidateRecords(reg, rs, 2, {1.0}, {0.1, 0.2}, SVMBuildExtras(), &regResult).IsOK());
    // Regression reports its folds as stage 5: two folds, one C and two epsilons make four
    // reports.
    EXPECT_EQ(regListener.GetStages(), (std::vector<int>{0, 2, 5, 5, 5, 5}));
}

// A cancellation at any poll ends with code 1 and an empty result; with
// polls to spare it changes nothing.
TEST(CrossValidate, CancelAtEveryPollEndsWithCodeOne) {
    // Fewer units between polls mean more polls, and so more points at which to cancel. The
    // setting is static and not tied to this test's objects, which is why the last line puts the
    // default back.
    WorkPoller::SetUnitsPerPoll(64);
    const testdata::DataSet ds = testdata::Blobs(3, 8, 2, 2.0, 0.6);
    SVMSettings settings = testdata::ClassifierSettings(false);
    SVMCrossValidationResult reference;
    ASSERT_TRUE(CrossValidateRecords(ds, settings, 2, {1.0, 4.0}, {}, SVMBuildExtras(), &reference).IsOK());
    // Constructed without a number, it counts the polls and lets the run finish, which gives the
    // loop below its upper bound.
    PollCountCancel counter;
    settings.SetCancelPointer(&counter);
    SVMCrossValidationResult counted;
    ASSERT_TRUE(CrossValidateRecords(ds, settings, 2, {1.0, 4.0}, {}, SVMBuildExtras(), &counted).IsOK());
    const std::size_t polls = counter.GetPolls();
    ASSERT_GT(polls, 10u);
    EXPECT_EQ(counted.foldScores, reference.foldScores);
    // Each round is a whole new run, cancelled one poll later than the one before. The bound is
    // inclusive, so even a cancellation at the last poll has to discard the work already done.
    for (std::size_t at = 1; at <= polls; ++at) {
        PollCountCancel cancel(at);
        settings.SetCancelPointer(&cancel);
        SVMCrossValidationResult result;
        EXPECT_EQ(CrossValidateRecords(ds, settings, 2, {1.0, 4.0}, {}, SVMBuildExtras(), &result),
                  Err(Code::Cancelled))
            << at;
        EXPECT_TRUE(result.foldScores.empty());
        EXPECT_TRUE(result.foldOfRecord.empty());
    }
    WorkPoller::SetUnitsPerPoll(WorkPoller::kDefaultUnitsPerPoll);
}

TEST(CrossValidate, RefusesWhatItCannotRun) {
    const testdata::DataSet ds = testdata::Blobs(2, 4, 2, 3.0, 0.5);
    const SVMSettings settings = testdata::ClassifierSettings(false);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int folds;
        std::vector<double> c;
        std::vector<double> eps;
        bool regression;
        long code;
    };
    // Nine folds exceed the eight records of either data set. The other rows try 0 and 1 folds, no
    // C at all, a C of 0, a NaN behind a usable C, and an epsilon that is negative or NaN.
    const std::vector<Case> cases = {
        {1, {1.0}, {}, false, Code::UnusableSettings},    {0, {1.0}, {}, false, Code::UnusableSettings},
        {9, {1.0}, {}, false, Code::UnusableSettings},    {2, {}, {}, false, Code::UnusableSettings},
        {2, {0.0}, {}, false, Code::UnusableSettings},    {2, {1.0, nan}, {}, false, Code::UnusableSettings},
        {2, {1.0}, {-0.1}, true, Code::UnusableSettings}, {2, {1.0}, {nan}, true, Code::UnusableSettings},
    };
    const testdata::DataSet reg = testdata::LinearRegression(8, 1, 0.0);
    for (const Case& c : cases) {
        SVMCrossValidationResult result;
        const ZanStatus status =
            c.regression ? CrossValidateRecords(reg, testdata::RegressionSettings(SVMConst::RBF), c.folds, c.c, c.eps,
                                                SVMBuildExtras(), &result)
                         : CrossValidateRecords(ds, settings, c.folds, c.c, c.eps, SVMBuildExtras(), &result);
        EXPECT_EQ(status, Err(c.code)) << c.folds;
        EXPECT_TRUE(result.foldScores.empty());
    }
    SVMBuildExtras wrongWeights;
    // One weight for two classes: the list has to match the class count.
    wrongWeights.classWeights = {1.0};
    SVMCrossValidationResult result;
    EXPECT_EQ(CrossValidateRecords(ds, settings, 2, {1.0}, {}, wrongWeights, &result), Err(Code::UnusableSettings));
    EXPECT_EQ(CrossValidateRecords(ds, settings, 2, {1.0}, {}, SVMBuildExtras(), nullptr), Err(Code::UnusableSettings));
    SVMSettings nu = settings;
    nu.SetModelType(SVMConst::NuSVC);
    EXPECT_EQ(CrossValidateRecords(ds, nu, 2, {1.0}, {}, SVMBuildExtras(), &result), Err(Code::NoTrainerForModelType));
    EXPECT_EQ(CrossValidate(settings, ds.varList, nullptr, 2, 1, {1.0}, {}, SVMBuildExtras(), &result),
              Err(Code::NoRecords));
    // An empty variable list names no target, and the call reports that although its source does
    // hold records.
    ZanVarList noTarget;
    MemoryRecordSource source(ds.records);
    EXPECT_EQ(CrossValidate(settings, noTarget, &source, 2, 1, {1.0}, {}, SVMBuildExtras(), &result),
              Err(Code::NoTarget));
}

// Threads sharing the matrix give the same result, report the same stages
// and stop on a cancellation seen by the calling thread.
TEST(CrossValidate, ThreadsGiveTheSameResult) {
    const testdata::DataSet ds = testdata::Blobs(3, 20, 3, 1.5, 0.8, 5);
    SVMSettings settings = testdata::ClassifierSettings(false);
    SVMBuildExtras extras;
    extras.classWeights = {2.0, 1.0, 1.0};
    const std::vector<double> cs = {0.25, 1.0, 4.0, 16.0};
    MemoryRecordSource one(ds.records);
    SVMCrossValidationResult serial;
    ASSERT_TRUE(CrossValidate(settings, ds.varList, &one, 5, 3, cs, {}, extras, &serial).IsOK());
    // Sixty records in five folds with four values of C make twenty fold solves. Seven threads
    // cannot share them evenly, and 64 are more than there are solves.
    for (const int threads : {2, 7, 64}) {
        RecordingProgressListener listener;
        SVMSettings s = settings;
        s.SetProgressListener(&listener);
        MemoryRecordSource source(ds.records);
        SVMCrossValidationResult parallel;
        ASSERT_TRUE(CrossValidate(s, ds.varList, &source, 5, 3, cs, {}, extras, &parallel, threads).IsOK());
        EXPECT_EQ(parallel.foldScores, serial.foldScores) << threads;
        EXPECT_EQ(parallel.outOfFold, serial.outOfFold) << threads;
        EXPECT_EQ(parallel.foldOfRecord, serial.foldOfRecord) << threads;
        std::vector<int> stages = {0, 2};
        // The stage numbers of the folds are all 4, so this checks that there are twenty reports
        // after 0 and 2, not which fold finished first.
        stages.insert(stages.end(), cs.size() * 5, 4);
        EXPECT_EQ(listener.GetStages(), stages) << threads;
    }
    const testdata::DataSet reg = testdata::LinearRegression(30, 2, 1.0, 0.4);
    const SVMSettings rs = testdata::RegressionSettings(SVMConst::RBF, 1.0, 0.1);
    MemoryRecordSource a(reg.records);
    MemoryRecordSource b(reg.records);
    SVMCrossValidationResult r1;
    SVMCrossValidationResult r4;
    ASSERT_TRUE(CrossValidate(rs, reg.varList, &a, 3, 1, {1.0, 10.0}, {0.05, 0.2}, SVMBuildExtras(), &r1).IsOK());
    ASSERT_TRUE(CrossValidate(rs, reg.varList, &b, 3, 1, {1.0, 10.0}, {0.05, 0.2}, SVMBuildExtras(), &r4, 4).IsOK());
    EXPECT_EQ(r1.foldScores, r4.foldScores);
    EXPECT_EQ(r1.outOfFold, r4.outOfFold);

    // A host that cancels on the first fold's report.
    struct CancelOnFold : ProgressListener {
        // The pointer is not owned and has to be set before the first report of stage 4, which
        // uses it without a check.
        PollCountCancel* cancel = nullptr;
        void Report(ProgressReport* report) override {
            // Stages 0 and 2 pass by, so the cancellation comes once folds are being solved, when
            // the other threads may be in the middle of theirs.
            if (report->GetIntValue("BuildStage") == 4) cancel->Cancel();
        }
    };
    PollCountCancel cancel;
    CancelOnFold listener;
    listener.cancel = &cancel;
    SVMSettings s = settings;
    // The settings hold the same canceller that the listener triggers; this is how a report ends
    // the run that made it.
    s.SetCancelPointer(&cancel);
    s.SetProgressListener(&listener);
    MemoryRecordSource source(ds.records);
    SVMCrossValidationResult result;
    EXPECT_EQ(CrossValidate(s, ds.varList, &source, 5, 3, cs, {}, extras, &result, 3), Err(Code::Cancelled));
    EXPECT_TRUE(result.foldScores.empty());
}

namespace {

// Five folds and seed 3 are fixed here so that a plain run and one with options split the records
// alike and can be compared entry by entry.
ZanStatus CrossValidateWith(const testdata::DataSet& ds, const SVMSettings& settings, const std::vector<double>& c,
                            const std::vector<double>& eps, const SVMCrossValidationOptions& options,
                            SVMCrossValidationResult* result) {
    MemoryRecordSource source(ds.records);
    return CrossValidate(settings, ds.varList, &source, 5, 3, c, eps, SVMBuildExtras(), result, options);
}

}  // namespace

// The square matrix, the pair copies (1120 training rows a fold) and slots
// shared by two calls of different gammas at once change no bit.
TEST(CrossValidate, CopiesAndSharedSlotsGiveTheSameResult) {
    const testdata::DataSet two = testdata::Blobs(2, 700, 3, 1.0, 0.9, 3);
    const testdata::DataSet three = testdata::Blobs(3, 30, 2, 1.5, 0.8, 5);
    const testdata::DataSet reg = testdata::LinearRegression(40, 2, 1.0, 0.4);
    struct Case {
        const testdata::DataSet* ds;
        SVMSettings settings;
        std::vector<double> c;
        std::vector<double> eps;
    };
    SVMSettings wide = testdata::ClassifierSettings(false);
    wide.SetGamma(0.25);
    // The first two cases share their records and values of C but not their settings, so a kernel
    // copy handed from one call to the other by mistake would show in the scores.
    const std::vector<Case> cases = {
        {&two, testdata::ClassifierSettings(false), {4.0, 1.0}, {}},
        {&two, wide, {4.0, 1.0}, {}},
        {&three, testdata::ClassifierSettings(false), {0.5, 8.0}, {}},
        {&reg, testdata::RegressionSettings(SVMConst::RBF), {1.0, 10.0}, {0.05, 0.2}},
    };
    std::vector<SVMCrossValidationResult> plain(cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        ASSERT_TRUE(CrossValidateWith(*cases[k].ds, cases[k].settings, cases[k].c, cases[k].eps,
                                      SVMCrossValidationOptions(), &plain[k])
                        .IsOK());
    }
    // Pair copies from the start of every solve, and made in the middle of
    // the first solve that has read a hundredth of its columns.
    for (const double delay : {0.0, 0.01}) {
        SCOPED_TRACE(delay);
        // Four calls ask for two threads each but share two slots, so they have to compete for
        // them.
        SVMTaskSlots slots(2);
        SVMCrossValidationOptions options;
        options.threads = 2;
        options.squareMatrix = true;
        // The shift is done in size_t and gives 64 * 1048576 = 67108864 bytes.
        options.pairCopyBytes = std::size_t{64} << 20;
        options.pairCopyDelay = delay;
        options.slots = &slots;
        // Results and statuses get their full size before a thread starts and are not resized
        // after that. Each call writes its own element, so no lock is needed.
        std::vector<SVMCrossValidationResult> fast(cases.size());
        std::vector<ZanStatus> statuses(cases.size());
        std::vector<std::thread> calls;
        for (std::size_t k = 0; k < cases.size(); ++k) {
            // k is captured by value because the loop changes it while the threads run. The rest
            // is captured by reference, which holds because the threads are joined in the same
            // scope.
            calls.emplace_back([&, k] {
                // Each thread sets the rank in its own copy; writing it into the shared options
                // would be a data race.
                SVMCrossValidationOptions ranked = options;
                ranked.rank = static_cast<int>(k % 2);
                statuses[k] =
                    CrossValidateWith(*cases[k].ds, cases[k].settings, cases[k].c, cases[k].eps, ranked, &fast[k]);
            });
        }
        // The results are read after the joins alone. The checks also stand here because an ASSERT
        // inside a thread would leave the lambda and not the test.
        for (std::thread& t : calls) t.join();
        for (std::size_t k = 0; k < cases.size(); ++k) {
            ASSERT_TRUE(statuses[k].IsOK()) << k;
            EXPECT_EQ(fast[k].foldScores, plain[k].foldScores) << k;
            EXPECT_EQ(fast[k].outOfFold, plain[k].outOfFold) << k;
        }
    }
}

// Warm starts over increasing C: the same reports, and predictions that
// differ from the exact ones only where the solver's tolerance allows (a
// record or two next to the boundary, regression values by a fraction of
// epsilon).
TEST(CrossValidate, WarmStartsStayWithinTheTolerance) {
    const testdata::DataSet ds = testdata::Blobs(2, 60, 2, 1.2, 0.8, 4);
    const testdata::DataSet reg = testdata::LinearRegression(60, 2, 1.0, 0.4);
    // The values are out of order on purpose of the check: the warm starts go upwards from 0.5,
    // yet grid point 0 has to be the result for C = 32.
    const std::vector<double> cs = {32.0, 0.5, 2.0, 8.0};
    SVMCrossValidationOptions warm;
    warm.warmStart = true;
    for (const int threads : {1, 3}) {
        warm.threads = threads;
        RecordingProgressListener listener;
        SVMSettings settings = testdata::ClassifierSettings(false);
        SVMCrossValidationResult exact;
        ASSERT_TRUE(CrossValidateWith(ds, settings, cs, {}, SVMCrossValidationOptions(), &exact).IsOK());
        // The listener is attached after the exact run, so the stages it holds come from the warm
        // run alone.
        settings.SetProgressListener(&listener);
        SVMCrossValidationResult started;
        ASSERT_TRUE(CrossValidateWith(ds, settings, cs, {}, warm, &started).IsOK());
        std::vector<int> stages = {0, 2};
        stages.insert(stages.end(), cs.size() * 5, 4);
        EXPECT_EQ(listener.GetStages(), stages);
        EXPECT_EQ(started.foldOfRecord, exact.foldOfRecord);
        for (std::size_t g = 0; g < cs.size(); ++g) {
            std::size_t differ = 0;
            for (std::size_t r = 0; r < ds.records.size(); ++r) differ += started.outOfFold[g][r] != exact.outOfFold[g][r];
            // Each C allows two differing votes among 120 records. No record is skipped here, so
            // no NaN can count as a difference.
            EXPECT_LE(differ, 2u) << cs[g];
        }

        const SVMSettings rs = testdata::RegressionSettings(SVMConst::RBF, 1.0, 0.2);
        SVMCrossValidationResult regExact;
        SVMCrossValidationResult regStarted;
        ASSERT_TRUE(CrossValidateWith(reg, rs, {1.0, 10.0, 100.0}, {0.2}, SVMCrossValidationOptions(), &regExact).IsOK());
        ASSERT_TRUE(CrossValidateWith(reg, rs, {1.0, 10.0, 100.0}, {0.2}, warm, &regStarted).IsOK());
        double largest = 0.0;
        for (std::size_t g = 0; g < 3; ++g) {
            for (std::size_t r = 0; r < reg.records.size(); ++r) {
                largest = std::max(largest, std::fabs(regStarted.outOfFold[g][r] - regExact.outOfFold[g][r]));
            }
        }
        // The bound is a quarter of the epsilon of 0.2 used in both runs.
        EXPECT_LE(largest, 0.05);
        EXPECT_GT(largest, 0.0);  // the warm start did start elsewhere
    }
}

namespace {
// Says when its waiter has started waiting (the slots poll it before each
// wait), and cancels on request.
class WaitSignal : public ZanQueryCancel {
public:
    // Runs on the waiter's thread while the test thread watches one flag and sets the other, so
    // both are atomic. Raising waiting on each poll tells the test that this waiter is in the
    // queue.
    bool IsCancelled() override {
        waiting = true;
        return cancel;
    }
    std::atomic<bool> waiting{false};
    std::atomic<bool> cancel{false};
};
}  // namespace

// A freed slot goes to the waiting task of the largest priority, the one
// that has waited longest among equals, then the next, each woken on its
// own; a cancelled waiter leaves without a slot and does not hold up the
// others.
TEST(SVMTaskSlots, FreedSlotsGoByPriorityAndCancelledWaitersLeave) {
    // The one slot is taken by the test itself, so the waiters line up before a slot is granted to
    // any of them.
    SVMTaskSlots slots(1);
    const int held = slots.Acquire(0.0, nullptr);
    ASSERT_EQ(held, 0);
    const std::vector<double> priorities = {1.0, 3.0, 5.0, 2.0, 3.0};
    // The vector gets its size at once: atomics cannot be moved, so it could not grow, and the
    // threads hold the addresses of its elements.
    std::vector<WaitSignal> signals(priorities.size());
    std::mutex mutex;
    std::vector<std::size_t> order;
    std::vector<std::thread> waiters;
    for (std::size_t k = 0; k < priorities.size(); ++k) {
        waiters.emplace_back([&, k] {
            // Blocks until a slot is granted. A negative number means that the waiter was
            // cancelled, so it has nothing to note down or release.
            const int slot = slots.Acquire(priorities[k], &signals[k]);
            if (slot < 0) return;
            {
                // The entry is made before the slot is released. With a single slot the next
                // waiter cannot pass Acquire until then, so the list shows the order of the
                // grants.
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(k);
            }
            slots.Release(slot);
        });
        // One waiter after another, so that the two of priority 3 wait in turn.
        while (!signals[k].waiting) std::this_thread::yield();
    }
    signals[2].cancel = true;  // priority 5 gives up
    // The slot is still held at this point, so the join can return because the cancelled waiter
    // leaves without one.
    waiters[2].join();
    slots.Release(held);
    for (std::size_t k : {0u, 1u, 3u, 4u}) waiters[k].join();
    // These are priorities 3, 3, 2 and 1. Waiters 1 and 4 tie and 1 queued first; waiter 2, which
    // had the largest priority, is absent.
    EXPECT_EQ(order, (std::vector<std::size_t>{1, 4, 3, 0}));
}

// The tasks of one fold of one matrix share a pair copy; a copy in use goes
// to no other fold, and a free one to the fold that asks: its own if it
// has one, else the one used longest ago, a new one only when every one
// made is in use.
TEST(SVMTaskSlots, PairCopiesAreSharedByTheTasksOfAFold) {
    SVMTaskSlots slots(3);
    SVMVariableMatrix* a = slots.ShareCopy(1, 0, 64);
    ASSERT_NE(a, nullptr);
    // The copy now has two users, so the first ReturnCopy(a) below does not free it.
    EXPECT_EQ(slots.ShareCopy(1, 0, 64), a);
    SVMVariableMatrix* b = slots.ShareCopy(1, 1, 64);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    slots.ReturnCopy(a);
    slots.ReturnCopy(b);
    // The fold number alone is no match: a holds fold 0 of matrix 1, and this asks for fold 0 of
    // matrix 2.
    EXPECT_EQ(slots.ShareCopy(2, 0, 64), b);  // a still used once
    slots.ReturnCopy(b);
    slots.ReturnCopy(a);
    // b was returned first and has been free for longer, yet a is given: a copy that already holds
    // the fold comes before the one used longest ago.
    EXPECT_EQ(slots.ShareCopy(1, 0, 64), a);  // still holds fold 0
    SVMVariableMatrix* c = slots.ShareCopy(2, 1, 64);
    // b holds another fold of matrix 2, but it is the one free copy, so it is taken over and no
    // third copy is made yet.
    EXPECT_EQ(c, b);
    SVMVariableMatrix* d = slots.ShareCopy(3, 0, 64);  // a and b in use: a new one
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d, a);
    EXPECT_NE(d, b);
    // With a, b and d in use the limit of three is reached, and the call answers with null instead
    // of waiting for a copy to come back.
    EXPECT_EQ(slots.ShareCopy(3, 1, 64), nullptr);  // all three in use
}
