// A host's view of a classifier: build, score records, read warnings, print
// dumps and export, including the refusals when there is nothing to use.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "classifier/SVMCClassifier.h"
#include "driver/SVMSupportRows.h"
#include "interface/PollCountCancel.h"
#include "interface/StatusCodes.h"
#include "support/AlgorithmFixture.h"
#include "support/ClassifierFixture.h"
#include "support/RegressionData.h"
#include "zancommonr/ZanMV.h"

namespace Code = ZanSvm::StatusCode;
using testdata::AlgorithmRun;
using ZanSvm::ZanStatus;

namespace {

// Expected status for a failure. The flag is false here, while kMissingClass below passes true,
// because a build that returns that one still leaves a model that scores.
ZanStatus Err(long code) { return ZanStatus(code, false); }
const ZanStatus kMissingClass(Code::ClassMissingInProbabilityData, true);

// Scores every record and checks that each scores its own class with
// probabilities that sum to 1.
void ExpectOwnClasses(ISVMAlgorithm& algorithm, const std::vector<ZanCommon::Record>& records, int k) {
    // k has to be the class count of the model, not of the records passed in: the missing-class
    // test scores records of two classes with k = 3, since an output sized for another count is
    // refused.
    for (std::size_t r = 0; r < records.size(); ++r) {
        SVMOutput out(k);
        // An ASSERT in a helper leaves the helper and not the test that called it, so a refused
        // record ends this loop while the caller runs on.
        ASSERT_TRUE(algorithm.Score(records[r], &out).IsOK()) << "row " << r;
        EXPECT_EQ(out.GetWinningIndex(), static_cast<int>(records[r][0])) << "row " << r;
        const auto& p = out.GetOutProbabilities();
        // The start value 0.0 makes accumulate add in double; with an integer 0 each partial sum
        // would be cut to a whole number.
        EXPECT_NEAR(std::accumulate(p.begin(), p.end(), 0.0), 1.0, 1e-12) << "row " << r;
    }
}

}  // namespace

// Blobs makes 15 records per class with three predictors, so the builds see 30, 45 and 60 records.
// The seed moves with k, to 19, 20 and 21.
TEST(DriverScore, SeparableClassesScoreTheirOwnClass) {
    for (int k : {2, 3, 4}) {
        const testdata::DataSet ds = testdata::Blobs(k, 15, 3, 4.0, 0.4, 17u + static_cast<unsigned>(k));
        AlgorithmRun run(ds, testdata::ClassifierSettings());
        ASSERT_TRUE(run.Build(ds.records).IsOK()) << "K = " << k;
        ExpectOwnClasses(*run.algorithm, ds.records, k);
        EXPECT_TRUE(run.algorithm->GetBuildWarnings().empty());
    }
}

// A record here is a target, a numeric x and a colour that is a category, so one model has to
// handle both kinds of predictor.
TEST(DriverScore, MixedPredictorsScoreTheirOwnClass) {
    const testdata::DataSet ds = testdata::Mixed(10);
    AlgorithmRun run(ds, testdata::ClassifierSettings());
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    ExpectOwnClasses(*run.algorithm, ds.records, 2);
}

// The probability data lacks class 2: two pairs warn in the classifier, the
// build keeps one 150007 and returns it.
TEST(DriverScore, AMissingClassWarnsOnceAndTheBuildReturnsTheWarning) {
    const testdata::DataSet ds = testdata::Blobs(3, 10, 2, 4.0, 0.4);
    // Of 30 records the 20 of classes 0 and 1 remain. Pair 0-1 is complete, while pairs 0-2 and
    // 1-2 lack one side and warn.
    const auto probability = testdata::WithoutClasses(ds.records, {2});
    AlgorithmRun run(ds, testdata::ClassifierSettings());
    EXPECT_EQ(run.Build(ds.records, &probability), kMissingClass);
    EXPECT_EQ(run.algorithm->GetBuildWarnings(), std::vector<ZanStatus>{kMissingClass});
    EXPECT_EQ(run.Concrete().GetModeler()->GetWarnings().size(), 2u);
    EXPECT_EQ(run.algorithm->GetStatus(), kMissingClass);
    // Stage 1 stands between 2 and 4 here, while the builds without a warning in the export tests
    // report 0, 2, 4.
    EXPECT_EQ(run.Stages(), (std::vector<int>{0, 2, 1, 4}));
    // A warning is no failure: the model scores.
    ExpectOwnClasses(*run.algorithm, testdata::WithoutClasses(ds.records, {2}), 3);
}

// Only class 0 in the probability data: no pair is fitted, every pairwise
// probability is 0.5 and the coupling gives 1/3 each, the tie going to class 0.
TEST(DriverScore, NoFittedPairGivesEvenProbabilities) {
    const testdata::DataSet ds = testdata::Blobs(3, 10, 2, 4.0, 0.4);
    // Pairs 0-1 and 0-2 lack one class and pair 1-2 lacks both, which gives three warnings in the
    // classifier against the single one kept by the algorithm.
    const auto probability = testdata::WithoutClasses(ds.records, {1, 2});
    AlgorithmRun run(ds, testdata::ClassifierSettings());
    EXPECT_EQ(run.Build(ds.records, &probability), kMissingClass);
    EXPECT_EQ(run.algorithm->GetBuildWarnings().size(), 1u);
    EXPECT_EQ(run.Concrete().GetModeler()->GetWarnings().size(), 3u);
    SVMOutput out(3);
    ASSERT_TRUE(run.algorithm->Score(ds.records[2], &out).IsOK());
    for (unsigned c = 0; c < 3; ++c) EXPECT_NEAR(out.GetOutProbabilities(c), 1.0 / 3, 1e-12);
    EXPECT_EQ(out.GetWinningIndex(), 0);
}

TEST(DriverScore, WithoutABuildThereIsNoModel) {
    const testdata::DataSet ds = testdata::Blobs(2, 5, 1, 3.0, 0.3);
    AlgorithmRun run(ds, testdata::ClassifierSettings());
    SVMOutput out(2);
    EXPECT_EQ(run.algorithm->Score(ds.records[0], &out), Err(Code::NoModel));
    // A fresh output has -1 as its winning index, so finding it after a refusal shows that no
    // winner was written.
    EXPECT_EQ(out.GetWinningIndex(), -1);
    std::ostringstream pmml;
    EXPECT_EQ(run.algorithm->ExportPMML(pmml, nullptr), Err(Code::NoModel));
    EXPECT_TRUE(pmml.str().empty());
    EXPECT_TRUE(run.algorithm->GetStatus().IsOK());  // refusals change nothing
    EXPECT_EQ(run.Dump(), "\nStart of SVMAlgorithm display\nEnd of SVMAlgorithm display\n");
    EXPECT_TRUE(run.Stages().empty());
}

// Each bad record differs in a single respect from a usable one such as {0, 2, 1}, so a wrong
// answer points at the rule that was missed.
TEST(DriverScore, UnusableRecordsAreRefusedAndTheOutputUntouched) {
    const testdata::DataSet ds = testdata::Mixed(8);
    AlgorithmRun run(ds, testdata::ClassifierSettings());
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<const char*, ZanCommon::Record>> refused{
        {"too short", ZanCommon::Record{0.0, 2.0}},
        {"too long", ZanCommon::Record{0.0, 2.0, 1.0, 1.0}},
        {"missing x", ZanCommon::Record{0.0, ZanMV::gMissingValue, 1.0}},
        {"NaN x", ZanCommon::Record{0.0, nan, 1.0}},
        {"infinite x", ZanCommon::Record{0.0, inf, 1.0}},
        {"colour beyond its categories", ZanCommon::Record{0.0, 2.0, 3.0}},
        {"negative colour", ZanCommon::Record{0.0, 2.0, -1.0}},
        {"missing colour", ZanCommon::Record{0.0, 2.0, ZanMV::gMissingValue}},
    };
    for (const auto& [what, record] : refused) {
        // The output has to be new for each record: one that had been scored into would no longer
        // hold -1 and the missing value, and the checks below would prove nothing.
        SVMOutput out(2);
        EXPECT_EQ(run.algorithm->Score(record, &out), Err(Code::UnusableRecord)) << what;
        EXPECT_EQ(out.GetWinningIndex(), -1) << what;
        EXPECT_EQ(out.GetOutProbabilities(0), ZanMV::gMissingValue) << what;
    }
    EXPECT_EQ(run.algorithm->Score(ds.records[0], nullptr), Err(Code::UnusableRecord));
    // The target is not read when scoring: a missing one is fine.
    SVMOutput out(2);
    EXPECT_TRUE(run.algorithm->Score(ZanCommon::Record{ZanMV::gMissingValue, 1.0, 0.0}, &out).IsOK());
    EXPECT_EQ(out.GetWinningIndex(), 0);
    EXPECT_TRUE(run.algorithm->GetStatus().IsOK());
}

// A finite record far outside the training data overflows an unscaled linear
// kernel: no probability or prediction can be given, and the output stays.
// An output of the other kind, or sized for another class count, is refused too.
TEST(DriverScore, OverflowingRecordsAndUnfitOutputsAreRefused) {
    const double huge = std::numeric_limits<double>::max();
    const testdata::DataSet classes = testdata::Blobs(2, 10, 1, 3.0, 0.3);
    SVMSettings settings = testdata::ClassifierSettings();
    // An RBF kernel value stays between 0 and 1 however far away the record is, so an overflow
    // needs the linear kernel. Scaling is off so that x enters the product as given.
    settings.SetKernelType(SVMConst::Linear);
    settings.SetVarScaling(false);
    AlgorithmRun classifier(classes, settings);
    ASSERT_TRUE(classifier.Build(classes.records).IsOK());
    // The largest double times a support value above 1 in magnitude is already infinite. Both
    // signs are tried because the decision value can run off either way.
    for (double x : {huge, -huge}) {
        SVMOutput out(2);
        EXPECT_EQ(classifier.algorithm->Score(ZanCommon::Record{0.0, x}, &out), Err(Code::UnusableRecord)) << x;
        EXPECT_EQ(out.GetWinningIndex(), -1);
        EXPECT_EQ(out.GetOutProbabilities(0), ZanMV::gMissingValue);
    }
    // -1 stands for a default-constructed output, the regression kind; 0, 1 and 3 are class counts
    // that do not fit the two-class model.
    for (int n : {-1, 0, 1, 3}) {
        std::unique_ptr<SVMOutput> out = n < 0 ? std::make_unique<SVMOutput>() : std::make_unique<SVMOutput>(n);
        EXPECT_EQ(classifier.algorithm->Score(classes.records[0], out.get()), Err(Code::UnusableRecord)) << n;
        EXPECT_EQ(out->GetWinningIndex(), -1) << n;
    }

    const testdata::DataSet values = testdata::LinearRegression(20, 2, 1.0);
    // The regressor takes over the linear kernel and the missing scaling from the same settings;
    // just the model type changes.
    settings.SetModelType(SVMConst::EpsilonSVR);
    AlgorithmRun regressor(values, settings);
    ASSERT_TRUE(regressor.Build(values.records).IsOK());
    SVMOutput out;
    EXPECT_EQ(regressor.algorithm->Score(ZanCommon::Record{0.0, huge, huge}, &out), Err(Code::UnusableRecord));
    EXPECT_EQ(out.GetPredMean(), ZanMV::gMissingValue);
    SVMOutput classification(2);
    EXPECT_EQ(regressor.algorithm->Score(values.records[0], &classification), Err(Code::UnusableRecord));
    EXPECT_EQ(classification.GetPredMean(), ZanMV::gMissingValue);
    // This is the output refused a few lines above. It is accepted now, so a refusal leaves an
    // output fit for a later score.
    EXPECT_TRUE(regressor.algorithm->Score(values.records[0], &out).IsOK());
    EXPECT_TRUE(classifier.algorithm->GetStatus().IsOK());
    EXPECT_TRUE(regressor.algorithm->GetStatus().IsOK());
}

// The argument false switches the probability model off. Such a build can still vote: the
// cross-validation tests read winners from one through SVMDecisionScorer::Decide.
TEST(DriverScore, WithoutProbabilitiesTheClassifierCannotScore) {
    const testdata::DataSet ds = testdata::Blobs(3, 6, 2, 3.0, 0.4);
    AlgorithmRun run(ds, testdata::ClassifierSettings(false));
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    SVMOutput out(3);
    EXPECT_EQ(run.algorithm->Score(ds.records[0], &out), Err(Code::NoProbabilityModel));
    EXPECT_EQ(out.GetWinningIndex(), -1);
    // Not a build failure: the status stays OK.
    EXPECT_TRUE(run.algorithm->GetStatus().IsOK());
}

TEST(DriverDisplay, PrintsTheClassifierBetweenItsLines) {
    const testdata::DataSet ds = testdata::Blobs(2, 5, 1, 3.0, 0.3);
    AlgorithmRun run(ds, testdata::ClassifierSettings());
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    std::ostringstream classifier;
    run.Concrete().GetModeler()->Display(classifier);
    // The classifier's own text is compared as a whole inside the dump, so one character more or
    // less between the two frame lines fails the test.
    EXPECT_EQ(run.Dump(), "\nStart of SVMAlgorithm display\n" + classifier.str() + "End of SVMAlgorithm display\n");
    EXPECT_NE(classifier.str().find("\nStart of SVMCClassifier display\n"), std::string::npos);
    EXPECT_NE(classifier.str().find("Start of SVMModelInfo display"), std::string::npos);
    EXPECT_NE(classifier.str().find("End of SVMClassifier display\n"), std::string::npos);
}

// The display's "Target = t ,Record = r" lines, in order.
std::string SupportLines(const std::vector<std::uint32_t>& targets, const std::vector<std::uint32_t>& records) {
    std::string lines;
    // The lists are parallel: entry k of both describes one support row, so records must be at
    // least as long as targets.
    for (std::size_t k = 0; k < targets.size(); ++k) {
        lines += "Target = " + std::to_string(targets[k]) + " ,Record = " + std::to_string(records[k]) + "\n";
    }
    return lines;
}

std::string DumpSupportLines(const std::string& dump) {
    std::istringstream in(dump);
    std::string line, lines;
    // getline drops the newline, so it is put back on each kept line to match what SupportLines
    // builds.
    while (std::getline(in, line)) {
        // rfind limited to position 0 matches at the start of the line alone; a line with this
        // text further in is passed over.
        if (line.rfind("Target = ", 0) == 0) lines += line + "\n";
    }
    return lines;
}

TEST(DriverSupportRows, ListTheDisplayedRowsOfClassifiersAndRegressors) {
    const testdata::DataSet classes = testdata::Blobs(3, 8, 2, 1.0, 0.8);
    const testdata::DataSet line = testdata::LinearRegression(30, 2, 1.0, 0.5);
    struct Case {
        const char* what;
        const testdata::DataSet& data;
        SVMSettings settings;
    };
    const Case cases[] = {{"classifier", classes, testdata::ClassifierSettings()},
                          {"regressor", line, testdata::RegressionSettings(SVMConst::RBF)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AlgorithmRun run(c.data, c.settings);
        // The lists start with a stray 9 so that the refused call has something to clear. Lists
        // that began empty would pass even if the call left them alone.
        std::vector<std::uint32_t> targets{9}, records{9};
        EXPECT_EQ(GetSupportVectorRows(*run.algorithm, &targets, &records), Err(Code::NoModel)) << "before the build";
        EXPECT_TRUE(targets.empty() && records.empty());
        SVMModelTerms terms;
        terms.bias = {1.0};
        EXPECT_EQ(GetModelTerms(*run.algorithm, &terms), Err(Code::NoModel)) << "before the build";
        EXPECT_TRUE(terms.bias.empty() && terms.starts.empty());
        ASSERT_TRUE(run.Build(c.data.records).IsOK());
        ASSERT_TRUE(GetSupportVectorRows(*run.algorithm, &targets, &records).IsOK());
        // Two empty texts would compare equal, so the test first makes sure that there are rows to
        // list.
        ASSERT_GT(targets.size(), 2u);
        EXPECT_EQ(SupportLines(targets, records), DumpSupportLines(run.Dump()));
        EXPECT_TRUE(GetSupportVectorRows(*run.algorithm, nullptr, &records).IsOK()) << "either list may be null";
    }
}

TEST(DriverExport, ACancelledObjectWritesNothing) {
    const testdata::DataSet ds = testdata::Blobs(2, 5, 1, 3.0, 0.3);
    AlgorithmRun run(ds, testdata::ClassifierSettings());
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    // The build is complete, so the export is refused for the cancellation alone. Unlike the
    // NoModel refusal, this one is also recorded in the status.
    run.algorithm->Cancel();
    std::ostringstream pmml;
    EXPECT_EQ(run.algorithm->ExportPMML(pmml, nullptr), Err(Code::Cancelled));
    EXPECT_TRUE(pmml.str().empty());
    EXPECT_EQ(run.algorithm->GetStatus(), Err(Code::Cancelled));
    EXPECT_EQ(run.Stages(), (std::vector<int>{0, 2, 4}));
}

TEST(DriverExport, ASuccessfulExportReportsStageSix) {
    const testdata::DataSet ds = testdata::Blobs(2, 5, 1, 3.0, 0.3);
    AlgorithmRun run(ds, testdata::ClassifierSettings());
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    std::ostringstream pmml;
    EXPECT_TRUE(run.algorithm->ExportPMML(pmml, nullptr).IsOK());
    EXPECT_NE(pmml.str().find("SupportVectorMachineModel"), std::string::npos);
    EXPECT_TRUE(run.algorithm->GetExportWarnings().empty());
    // Stage 6 follows the stages of the build and is absent from the cancelled export above.
    EXPECT_EQ(run.Stages(), (std::vector<int>{0, 2, 4, 6}));
}

// A build whose probability fit fails keeps its model store, but the failure
// must not turn into success by way of an export.
TEST(DriverExport, AFailedBuildIsNotExportedAndStaysFailed) {
    const testdata::DataSet ds = testdata::Blobs(2, 5, 1, 3.0, 0.3);
    SVMSettings settings = testdata::ClassifierSettings();
    settings.SetKernelType(SVMConst::Linear);
    settings.SetVarScaling(false);
    AlgorithmRun run(ds, settings);
    // Decision values far beyond any the fit can follow.
    std::vector<ZanCommon::Record> probability;
    // For example, i = 0 gives class 0 at -1e12, i = 1 class 1 at 2e12 and i = 9 class 1 at 1e13.
    // Unscaled, these reach the linear kernel at full size.
    for (int i = 0; i < 10; ++i) probability.push_back(ZanCommon::Record{i % 2 == 0 ? 0.0 : 1.0, (i % 2 == 0 ? -1.0 : 1.0) * 1e12 * (i + 1)});
    const ZanStatus built = run.Build(ds.records, &probability);
    ASSERT_TRUE(built.IsError()) << built.GetErrorCode();
    // The model store exists, so the refusals below cannot come from a missing model; they have to
    // repeat the status of the failed build.
    ASSERT_NE(run.Concrete().GetModeler()->GetModelInfo(), nullptr);

    std::ostringstream pmml;
    EXPECT_EQ(run.algorithm->ExportPMML(pmml, nullptr), built);
    EXPECT_TRUE(pmml.str().empty());
    EXPECT_EQ(run.algorithm->GetStatus(), built);
    SVMOutput out(2);
    EXPECT_EQ(run.algorithm->Score(ds.records[0], &out), built);
    EXPECT_EQ(out.GetWinningIndex(), -1);
}
