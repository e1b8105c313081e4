/*
 * Trains epsilon regression models through the factory and the algorithm interface and checks what
 * a host sees: status, stages, predictions, intervals and the dump. RegressorDriver keeps one
 * algorithm together with its variable list and progress listener; Build wraps records in an
 * in-memory source, and Score copies the outputs into a plain struct. An optional second source
 * supplies the records from which the error scale is taken, while the predictions depend on the
 * first alone. A failed build stays with the object, so later scores return the same status.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/ISVMAlgorithm.h"
#include "driver/SVMAlgorithm.h"
#include "driver/SVMFactory.h"
#include "interface/MemoryRecordSource.h"
#include "interface/RecordingProgressListener.h"
#include "interface/StatusCodes.h"
#include "model/SVMModelInfo.h"
#include "model/SVMOutput.h"
#include "support/RegressionData.h"

namespace Code = ZanSvm::StatusCode;

namespace {

struct Scored {
    ZanSvm::ZanStatus status;
    double mean = 0.0, sd = 0.0, lower = 0.0, upper = 0.0;
};

class RegressorDriver {
public:
    // The settings arrive by value, so the listener is attached to a copy and the caller's object
    // stays as it was.
    RegressorDriver(SVMSettings settings, const testdata::DataSet& data) : list(data.varList) {
        settings.SetProgressListener(&listener);
        SVMFactory factory;
        algorithm.reset(factory.CreateSVMAlgorithm(settings, list));
    }

    ZanSvm::ZanStatus Build(const std::vector<ZanCommon::Record>& records,
                            MemoryRecordSource* probabilitySource = nullptr) {
        MemoryRecordSource source(records);
        return algorithm->Build(&source, probabilitySource);
    }

    // The output is read even when scoring failed, so a caller has to look at status before it
    // uses the numbers.
    Scored Score(const ZanCommon::Record& record) {
        SVMOutput out;
        Scored s;
        s.status = algorithm->Score(record, &out);
        s.mean = out.GetPredMean();
        s.sd = out.GetStdDev();
        out.GetCI(s.lower, s.upper);
        return s;
    }

    // The pointer belongs to the algorithm and lasts no longer than it. Null means another
    // concrete type or no modeler.
    const SVMModelInfo* Model() const {
        auto* concrete = dynamic_cast<SVMAlgorithm*>(algorithm.get());
        return concrete != nullptr && concrete->GetModeler() != nullptr ? concrete->GetModeler()->GetModelInfo()
                                                                           : nullptr;
    }

    // Members are built in this order and destroyed in reverse: the constructor needs the list for
    // the factory, and the algorithm goes before the list and the listener it was given.
    ZanVarList list;
    RecordingProgressListener listener;
    std::unique_ptr<ISVMAlgorithm> algorithm;
};

SVMSettings Settings(SVMConst::KernelFunctionType kernel, double c) {
    SVMSettings s = testdata::RegressionSettings(kernel, c);
    s.SetGamma(0.5);
    return s;
}

void ExpectInterval(const Scored& s) {
    // For a tail below 1 the logarithm is negative, so adding its term gives the lower end. A
    // logarithm of -3 with mean 10 and sd 2 would give 4 and 16.
    EXPECT_EQ(s.lower, s.mean + std::log(testdata::kIntervalTail) * s.sd);
    EXPECT_EQ(s.upper, s.mean - std::log(testdata::kIntervalTail) * s.sd);
}

}  // namespace

// Without a second source: stages 0, 2, 5; predictions on the host's target
// scale; the error scale is the trimmed mean absolute error on the training
// records, and every score carries it with its interval.
TEST(RegressorEndToEnd, BuildAndScoreOnTrainingData) {
    auto data = testdata::LinearRegression(60, 3, 1000.0, 0.5);
    RegressorDriver d(Settings(SVMConst::RBF, 100.0), data);
    ASSERT_NE(d.algorithm, nullptr);
    ASSERT_TRUE(d.Build(data.records).IsOK());
    EXPECT_EQ(d.listener.GetStages(), (std::vector<int>{0, 2, 5}));
    ASSERT_NE(d.Model(), nullptr);

    std::vector<double> errors;
    for (const auto& r : data.records) {
        Scored s = d.Score(r);
        ASSERT_TRUE(s.status.IsOK());
        EXPECT_NEAR(s.mean, r[0], 5.0);
        EXPECT_EQ(s.sd, d.Model()->GetStdDev());
        ExpectInterval(s);
        errors.push_back(std::fabs(s.mean - r[0]));
    }
    EXPECT_GT(d.Model()->GetStdDev(), 0.0);
    // The trimmed mean is recomputed from the errors of the scores themselves, which ties the
    // model's stored scale to what scoring returns.
    EXPECT_NEAR(d.Model()->GetStdDev(), testdata::TrimmedMae(errors), 1e-9);

    std::ostringstream dump;
    d.algorithm->Display(dump);
    EXPECT_NE(dump.str().find("\nStart of SVMAlgorithm display\nStart of SVMEpsRegressor display\n\nStart of SVMModelInfo"),
              std::string::npos);
    EXPECT_NE(dump.str().find("End of SVMEpsRegressor display\nEnd of SVMAlgorithm display\n"), std::string::npos);
}

// A second source is read (stage 1) and sets the error scale only: the
// predictions equal those of a build without it.
TEST(RegressorEndToEnd, SecondSourceScalesErrorsOnly) {
    auto data = testdata::LinearRegression(50, 2, 10.0, 0.2);
    auto other = testdata::LinearRegression(9, 2, 10.0, 0.0, 23);
    // Targets moved by -2 leave each record with an error of about 2, which is the scale expected
    // further down.
    const std::vector<ZanCommon::Record> shifted = testdata::ShiftTargets(other.records, -2.0);

    RegressorDriver plain(Settings(SVMConst::RBF, 50.0), data);
    ASSERT_TRUE(plain.Build(data.records).IsOK());
    RegressorDriver withProb(Settings(SVMConst::RBF, 50.0), data);
    MemoryRecordSource probSource(shifted);
    ASSERT_TRUE(withProb.Build(data.records, &probSource).IsOK());
    // The second source is read only after training, so stage 1 comes after stage 2.
    EXPECT_EQ(withProb.listener.GetStages(), (std::vector<int>{0, 2, 1, 5}));

    for (const auto& r : data.records) EXPECT_EQ(plain.Score(r).mean, withProb.Score(r).mean);
    std::vector<double> errors;
    for (const auto& r : shifted) errors.push_back(std::fabs(withProb.Score(r).mean - r[0]));
    const double sd = withProb.Model()->GetStdDev();
    EXPECT_NEAR(sd, testdata::TrimmedMae(errors), 1e-9);
    EXPECT_NEAR(sd, 2.0, 0.5);
    EXPECT_NE(sd, plain.Model()->GetStdDev());
    ExpectInterval(withProb.Score(shifted[0]));
}

// Without probability output the second source is never read, sigma is 0 and
// the interval is the prediction itself.
TEST(RegressorEndToEnd, NoProbabilityOutput) {
    auto data = testdata::LinearRegression(30, 2, 0.0, 0.2);
    SVMSettings s = Settings(SVMConst::Linear, 10.0);
    s.SetAppendProbability(false);
    RegressorDriver d(s, data);
    MemoryRecordSource probSource(data.records);
    ASSERT_TRUE(d.Build(data.records, &probSource).IsOK());
    EXPECT_EQ(probSource.GetNextCalls(), 0u);
    EXPECT_EQ(d.listener.GetStages(), (std::vector<int>{0, 2, 5}));
    Scored sc = d.Score(data.records[4]);
    ASSERT_TRUE(sc.status.IsOK());
    EXPECT_EQ(sc.sd, 0.0);
    EXPECT_EQ(sc.lower, sc.mean);
    EXPECT_EQ(sc.upper, sc.mean);
}

// A probability record whose error overflows leaves no error scale: the
// build fails rather than give every later record an infinite interval.
TEST(RegressorEndToEnd, AnOverflowingErrorScaleFailsTheBuild) {
    auto data = testdata::LinearRegression(20, 1, 0.0);
    SVMSettings s = Settings(SVMConst::Linear, 10.0);
    s.SetVarScaling(false);
    RegressorDriver d(s, data);
    std::vector<ZanCommon::Record> probability = data.records;
    // The target is 1.7e308 and the largest double about 1.8e308, so a prediction below -1e307 is
    // enough for the difference to become infinite. Scaling is off so that the huge predictor
    // reaches the model as it is.
    probability.push_back(ZanCommon::Record{1.7e308, -1e308});
    MemoryRecordSource probSource(probability);
    EXPECT_EQ(d.Build(data.records, &probSource), ZanSvm::ZanStatus(Code::AllOutliers, false));
    EXPECT_EQ(d.Score(data.records[0]).status, ZanSvm::ZanStatus(Code::AllOutliers, false));
}

// Constant targets leave no support vector: the build fails with 150008,
// scoring reports that failure and leaves the output alone, and the dump
// has no model section.
TEST(RegressorEndToEnd, ConstantTargetsFailTheBuild) {
    auto data = testdata::ConstantTarget(25, 2, -3.0);
    RegressorDriver d(Settings(SVMConst::RBF, 1.0), data);
    const ZanSvm::ZanStatus st = d.Build(data.records);
    EXPECT_EQ(st, ZanSvm::ZanStatus(Code::TooFewSupportVectors, false));
    // Stage 5 is not reached once training has left no support vector.
    EXPECT_EQ(d.listener.GetStages(), (std::vector<int>{0, 2}));

    SVMOutput out;
    // These marks differ from what a score would plausibly leave: if scoring wrote anything
    // despite the failure, the checks below would see it.
    out.SetPredMean(42.0);
    out.SetCI(1.0, 2.0);
    EXPECT_EQ(d.algorithm->Score(data.records[0], &out), st);
    double lo = 0.0, hi = 0.0;
    out.GetCI(lo, hi);
    EXPECT_EQ(out.GetPredMean(), 42.0);
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(hi, 2.0);

    std::ostringstream dump;
    d.algorithm->Display(dump);
    EXPECT_NE(dump.str().find("Start of SVMEpsRegressor display\nEnd of SVMEpsRegressor display\n"),
              std::string::npos);
}
