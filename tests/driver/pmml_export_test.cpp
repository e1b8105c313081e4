// PMML export end to end through the algorithm object: the document of a
// host's build is valid PMML 3.1 and reproduces the object's own scores.

#include <gtest/gtest.h>

#include <cmath>
#include <ios>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "classifier/SVMCClassifier.h"
#include "interface/PollCountCancel.h"
#include "interface/StatusCodes.h"
#include "model/SVMModelInfo.h"
#include "pmml/PMMLHeaderOptions.h"
#include "support/AlgorithmFixture.h"
#include "support/PmmlDocument.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"

namespace Code = ZanSvm::StatusCode;
using testdata::AlgorithmRun;
using namespace pmmltest;

namespace {

// A continuous predictor, the target in the middle of the list, then a
// categorical predictor that leans on the class.
testdata::DataSet TargetInTheMiddle(int numOfClass, int perClass, unsigned seed) {
    // The fixed seed makes a run repeat its data. Each pass of the outer loop adds one record per
    // class, so record r has class r % numOfClass.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.8);
    std::uniform_int_distribution<int> flip(0, 4);
    testdata::DataSet ds;
    double lo = 1e300, hi = -1e300;
    for (int n = 0; n < perClass; ++n) {
        for (int c = 0; c < numOfClass; ++c) {
            const double x = 2.5 * c + noise(rng);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
            // Usually the shade follows the class, but one draw in five takes the next one: class
            // 2 gives dark four times out of five and light otherwise. The remainder keeps the
            // index within the three shades for any class count.
            const int shade = flip(rng) == 0 ? (c + 1) % 3 : c % 3;
            ds.records.push_back({x, static_cast<double>(c), static_cast<double>(shade)});
        }
    }
    // The variables are added in the order of the record's columns, and only after the loop, when
    // lo and hi hold the observed range of x.
    ds.varList.Add(std::make_unique<ZanContVar>("x", ZanRole::Predictor, lo, hi));
    ds.varList.Add(std::make_unique<ZanCatVar>("class", ZanRole::Target, testdata::ClassNames(numOfClass), false));
    ds.varList.Add(std::make_unique<ZanCatVar>("shade", ZanRole::Predictor, std::vector<std::string>{"light", "mid", "dark"},
                                               false));
    return ds;
}

// Gamma, coef0 and degree are set whether the kernel uses them or not, so one function serves the
// linear, polynomial, RBF and sigmoid cases.
SVMSettings Classifier(SVMConst::KernelFunctionType kernel) {
    SVMSettings s;
    s.SetKernelType(kernel);
    s.SetGamma(0.8);
    // SetBias sets the kernel's coef0, read back as 0.5 from the document further down, and not a
    // threshold of the trained machines.
    s.SetBias(0.5);
    s.SetDegree(2);
    s.SetC(5.0);
    s.SetAppendProbability(true);
    return s;
}

// ASSERT macros cannot be used in a function that returns a value, so failures are recorded with
// EXPECT and the document is returned even so; callers have to check it before they read it.
Doc ExportValid(AlgorithmRun& run, const PMMLHeaderOptions* options = nullptr) {
    std::ostringstream out;
    const ZanSvm::ZanStatus status = run.algorithm->ExportPMML(out, options);
    EXPECT_TRUE(status.IsOK()) << status.GetErrorCode();
    Doc doc = Parse(out.str());
    EXPECT_TRUE(doc);
    const auto errors = Schema::Get().Errors(doc);
    EXPECT_TRUE(errors.empty()) << JoinErrors(errors);
    return doc;
}

TEST(DriverPmml, TwoClassDocumentReproducesTheProbabilities) {
    const auto ds = TargetInTheMiddle(2, 25, 3);
    AlgorithmRun run(ds, Classifier(SVMConst::RBF));
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    PMMLHeaderOptions options;
    options.writeUTF8 = true;
    options.applicationName = "Host";
    options.copyrightText = "(c) Host";
    const Doc doc = ExportValid(run, &options);
    ASSERT_TRUE(doc);
    EXPECT_EQ(Attr(Find(doc, {"Header"}), "copyright"), "(c) Host");
    EXPECT_EQ(Attr(Find(doc, {"Header", "Application"}), "name"), "Host");
    EXPECT_EQ(Attr(Find(doc, {"Header", "Application"}), "version"), "1.0");
    EXPECT_EQ(Text(Find(doc, {"Header", "Timestamp"})).size(), 24u);
    EXPECT_EQ(Attr(Find(doc, {"SupportVectorMachineModel"}), "alternateBinaryTargetCategory"), "c1");

    const Scorer scorer(doc);
    ASSERT_EQ(scorer.machines.size(), 1u);
    EXPECT_EQ(scorer.machines[0].targetCategory, "c0");
    // The target is left out of the machine's inputs although it sits between the predictors, and
    // shade becomes one indicator per category.
    EXPECT_EQ(scorer.fields, (std::vector<std::string>{"x_scaled", "shade=light", "shade=mid", "shade=dark"}));
    for (std::size_t r = 0; r < ds.records.size(); r += 5) {
        SVMOutput out(2);
        ASSERT_TRUE(run.algorithm->Score(ds.records[r], &out).IsOK());
        const Scorer::Machine& m = scorer.machines[0];
        const double f = scorer.DecisionValues(CaseOf(ds.varList, ds.records[r]))[0];
        // The machine's sigmoid turns the decision value into the probability of c0; f * paramA +
        // paramB = 0 gives 0.5.
        double p = 1.0 / (1.0 + std::exp(f * m.paramA + m.paramB));
        p = std::min(std::max(p, 1e-7), 0.9999999);
        EXPECT_LT(std::fabs(p - out.GetOutProbabilities(0)), 1e-4) << r;
    }
    // The build reports 0, 2 and 4; the successful export adds 6.
    EXPECT_EQ(run.Stages(), (std::vector<int>{0, 2, 4, 6}));
}

class DriverPmmlKernels : public ::testing::TestWithParam<SVMConst::KernelFunctionType> {};

TEST_P(DriverPmmlKernels, ThreeClassDocumentReproducesTheDecisionValues) {
    const auto ds = TargetInTheMiddle(3, 15, 9);
    AlgorithmRun run(ds, Classifier(GetParam()));
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    const Doc doc = ExportValid(run);
    ASSERT_TRUE(doc);
    const Scorer scorer(doc);
    ASSERT_EQ(scorer.machines.size(), 3u);
    const auto* classifier = dynamic_cast<const SVMCClassifier*>(run.Concrete().GetModeler());
    ASSERT_NE(classifier, nullptr);
    const SVMDataSet& training = run.Concrete().GetTrainingSet();
    // DecisionValues takes a row of the training set, not a host record. Equal counts are what
    // lets the loop pair row r with record r.
    ASSERT_EQ(training.GetNumOfRows(), ds.records.size());
    std::vector<double> library;
    for (std::size_t r = 0; r < ds.records.size(); r += 4) {
        classifier->DecisionValues(*training.GetRow(r), library);
        // The document is scored from the host's record, so its own scaling and category coding
        // are tested together with the kernel and the coefficients.
        const std::vector<double> document = scorer.DecisionValues(CaseOf(ds.varList, ds.records[r]));
        for (std::size_t k = 0; k < 3; ++k) EXPECT_LT(RelativeDifference(document[k], library[k]), 1e-4) << r << " " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, DriverPmmlKernels,
                         ::testing::Values(SVMConst::Linear, SVMConst::Polynomial, SVMConst::RBF, SVMConst::Sigmoid));

TEST(DriverPmml, RegressionDocumentReproducesThePredictions) {
    testdata::DataSet ds = testdata::LinearRegression(40, 2, 1.5, 0.2);
    SVMSettings settings;
    settings.SetModelType(SVMConst::EpsilonSVR);
    settings.SetKernelType(SVMConst::RBF);
    settings.SetGamma(0.5);
    settings.SetC(20.0);
    AlgorithmRun run(ds, settings);
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    const Doc doc = ExportValid(run);
    ASSERT_TRUE(doc);
    EXPECT_EQ(Attr(Find(doc, {"SupportVectorMachineModel"}), "modelName"), "Epsilon-SVR");
    const Scorer scorer(doc);
    ASSERT_EQ(scorer.machines.size(), 1u);
    // The deviation sits in an extension of the single machine; the size check above has to come
    // first, since at(0) throws on an empty list.
    const xmlNode* deviation = Child(
        Child(Children(Find(doc, {"SupportVectorMachineModel"}), "SupportVectorMachine").at(0), "Extension"),
        "StandardDeviation");
    ASSERT_NE(deviation, nullptr);
    for (std::size_t r = 0; r < ds.records.size(); r += 3) {
        SVMOutput out;
        ASSERT_TRUE(run.algorithm->Score(ds.records[r], &out).IsOK());
        const double document = scorer.DecisionValues(CaseOf(ds.varList, ds.records[r]))[0];
        EXPECT_LT(RelativeDifference(document, out.GetPredMean()), 1e-4) << r;
        EXPECT_LT(RelativeDifference(std::strtod(Text(deviation).c_str(), nullptr), out.GetStdDev()), 1e-5);
    }
}

// A stream whose buffer refuses every character.
class FailingBuffer : public std::streambuf {
protected:
    // With no put area set, each character written ends up here, and the end-of-file result makes
    // the stream set badbit.
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(DriverPmml, AFailedExportIsReportedAndTheModelKeepsScoring) {
    const auto ds = TargetInTheMiddle(2, 10, 4);
    AlgorithmRun run(ds, Classifier(SVMConst::RBF));
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    SVMOutput before(2);
    ASSERT_TRUE(run.algorithm->Score(ds.records[3], &before).IsOK());

    FailingBuffer buffer;
    std::ostream failing(&buffer);
    // With this mask the failed write throws from inside the export, which has to turn the
    // exception into a status instead of letting it reach the caller.
    failing.exceptions(std::ios_base::badbit);
    EXPECT_EQ(run.algorithm->ExportPMML(failing, nullptr), ZanSvm::ZanStatus(Code::PmmlWriteFailed, false));
    EXPECT_EQ(run.algorithm->GetStatus(), ZanSvm::ZanStatus(Code::PmmlWriteFailed, false));
    // Stage 6 is missing, since it is reported only after a successful write.
    EXPECT_EQ(run.Stages(), (std::vector<int>{0, 2, 4}));
    EXPECT_TRUE(run.algorithm->GetExportWarnings().empty());
    SVMOutput after(2);
    // Unlike a cancellation, a failed export does not block scoring, even though the object's
    // status still holds the error.
    ASSERT_TRUE(run.algorithm->Score(ds.records[3], &after).IsOK());
    EXPECT_EQ(after.GetOutProbabilities(), before.GetOutProbabilities());

    std::ostringstream good;
    EXPECT_TRUE(run.algorithm->ExportPMML(good, nullptr).IsOK());
    EXPECT_TRUE(run.algorithm->GetStatus().IsOK());
    EXPECT_EQ(run.Stages(), (std::vector<int>{0, 2, 4, 6}));
}

// A cancellation the export notices while it builds the document: nothing
// reaches the stream, and the object is cancelled as after any other poll.
TEST(DriverPmml, ACancelledExportWritesNothingAndIsReported) {
    const auto ds = TargetInTheMiddle(3, 10, 5);
    AlgorithmRun run(ds, Classifier(SVMConst::RBF));
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    // The driver polls once, the exporter once per variable (3) and category
    // (3): poll 12 falls among the support vectors.
    ASSERT_GT(run.Concrete().GetModeler()->GetModelInfo()->GetNumOfSupportVectors(), 5u);
    // The polls before the support vectors add up to 1 + 3 + 3 = 7, so poll 12 is the fifth after
    // them; the assertion above makes sure there are enough vectors to reach it.
    PollCountCancel cancel(12);
    // The pointer is set after the build, so that the build's own polls are not counted.
    run.algorithm->SetCancelPointer(&cancel);
    std::ostringstream out;
    EXPECT_EQ(run.algorithm->ExportPMML(out, nullptr), ZanSvm::ZanStatus(Code::Cancelled, false));
    EXPECT_EQ(cancel.GetPolls(), 12u);
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(run.Stages(), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(run.algorithm->GetStatus(), ZanSvm::ZanStatus(Code::Cancelled, false));
    EXPECT_EQ(cancel.GetPolls(), 12u);
    SVMOutput after(3);
    EXPECT_EQ(run.algorithm->Score(ds.records[0], &after), ZanSvm::ZanStatus(Code::Cancelled, false));
}

// Settings the host changes after the build reach neither the model nor its
// document: the export writes what training used.
struct SettingsChange {
    // Becomes the suffix of the test name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* what;
    void (*change)(SVMSettings&);
};

const SettingsChange kChanges[] = {
    {"kernelType", [](SVMSettings& s) { s.SetKernelType(SVMConst::RBF); }},
    {"unknownKernelType", [](SVMSettings& s) { s.SetKernelType(static_cast<SVMConst::KernelFunctionType>(7)); }},
    {"gamma", [](SVMSettings& s) { s.SetGamma(3.0); }},
    {"coef0", [](SVMSettings& s) { s.SetBias(-2.0); }},
    {"degree", [](SVMSettings& s) { s.SetDegree(5); }},
    {"bounds",
     [](SVMSettings& s) {
         // Training used -0.5 to 1.5, so an export that read the live settings would write another
         // scaling.
         s.SetLowerBoundOfPredictors(-1.0);
         s.SetUpperBoundOfPredictors(4.0);
     }},
    {"scaling", [](SVMSettings& s) { s.SetVarScaling(false); }},
    {"modelType", [](SVMSettings& s) { s.SetModelType(SVMConst::EpsilonSVR); }},
    {"probability", [](SVMSettings& s) { s.SetAppendProbability(false); }},
    {"all",
     [](SVMSettings& s) {
         // Everything the single entries touch is changed at once here, and the new bounds do not
         // even overlap the trained range of -0.5 to 1.5.
         s.SetKernelType(SVMConst::Sigmoid);
         s.SetGamma(0.01);
         s.SetBias(7.0);
         s.SetDegree(1);
         s.SetLowerBoundOfPredictors(-3.0);
         s.SetUpperBoundOfPredictors(-2.0);
         s.SetVarScaling(false);
         s.SetModelType(SVMConst::EpsilonSVR);
         s.SetAppendProbability(false);
     }},
};

// GoogleTest finds this overload through the type's namespace; without it the parameter would be
// printed as an address, which says nothing about the failed case.
void PrintTo(const SettingsChange* c, std::ostream* os) { *os << c->what; }

class DriverPmmlSettingsChange : public ::testing::TestWithParam<const SettingsChange*> {};

TEST_P(DriverPmmlSettingsChange, DocumentScoresLikeTheTrainedModel) {
    const auto ds = TargetInTheMiddle(3, 15, 9);
    SVMSettings settings = Classifier(SVMConst::Polynomial);
    settings.SetLowerBoundOfPredictors(-0.5);
    settings.SetUpperBoundOfPredictors(1.5);
    AlgorithmRun run(ds, settings);
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    const auto* classifier = dynamic_cast<const SVMCClassifier*>(run.Concrete().GetModeler());
    ASSERT_NE(classifier, nullptr);
    const SVMDataSet& training = run.Concrete().GetTrainingSet();

    // The change goes through the live settings of the already built object, while classifier and
    // training still refer to what was trained.
    GetParam()->change(run.algorithm->GetSettings());
    const Doc doc = ExportValid(run);
    ASSERT_TRUE(doc);
    const xmlNode* model = Find(doc, {"SupportVectorMachineModel"});
    EXPECT_EQ(Attr(model, "functionName"), "classification");
    const Scorer scorer(doc);
    // The expected kernel, gamma, coef0 and degree are those the model was trained with, whatever
    // the entry changed; exact equality also shows that 0.8 survives being written as text.
    EXPECT_EQ(scorer.kernel, "PolynomialKernelType");
    EXPECT_EQ(scorer.gamma, 0.8);
    EXPECT_EQ(scorer.coef0, 0.5);
    EXPECT_EQ(scorer.degree, 2.0);
    ASSERT_EQ(scorer.machines.size(), 3u);
    // This also has to hold for the entries that switch probability output off or turn the model
    // type into regression.
    EXPECT_NE(Child(Child(Child(model, "SupportVectorMachine"), "Extension"), "ProbabilityParameter"), nullptr);
    std::vector<double> library;
    for (std::size_t r = 0; r < ds.records.size(); r += 3) {
        classifier->DecisionValues(*training.GetRow(r), library);
        const std::vector<double> document = scorer.DecisionValues(CaseOf(ds.varList, ds.records[r]));
        for (std::size_t k = 0; k < 3; ++k) EXPECT_LT(RelativeDifference(document[k], library[k]), 1e-4) << r << " " << k;
    }
}

// Pointers into kChanges are passed on, and the array lives as long as the program, so they stay
// valid while the tests run.
INSTANTIATE_TEST_SUITE_P(Changes, DriverPmmlSettingsChange, ::testing::ValuesIn([] {
                             std::vector<const SettingsChange*> all;
                             for (const SettingsChange& c : kChanges) all.push_back(&c);
                             return all;
                         }()),
                         [](const auto& tp) { return std::string(tp.param->what); });

// A predictor whose range is wider than the largest double trains, scores
// and exports like any other; the record holding the maximum is kept.
TEST(DriverPmml, RangeWiderThanTheLargestDoubleTrainsLikeAnyOther) {
    std::vector<std::vector<double>> rows;
    for (int n = 0; n < 12; ++n) {
        // For n = 0 to 11, x runs from 0.2e308 to 1e308 and is used with both signs. The range is
        // thus 2e308 wide, above the largest double of about 1.8e308, and a plain max - min would
        // be infinite.
        const double x = (0.2 + 0.8 * n / 11.0) * 1e308;
        rows.push_back({0.0, -x, 0.1 * n});
        rows.push_back({1.0, x, 0.1 * n});
    }
    testdata::DataSet ds = testdata::FromRecords(2, rows);
    const IZanVariable* x0 = ds.varList.GetVarAt(1);
    ASSERT_EQ(dynamic_cast<const ZanContVar*>(x0)->GetMax(), 1e308);
    AlgorithmRun run(ds, Classifier(SVMConst::RBF));
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    ASSERT_EQ(run.Concrete().GetTrainingSet().GetNumOfRows(), ds.records.size());
    const Doc doc = ExportValid(run);
    ASSERT_TRUE(doc);
    const Scorer scorer(doc);
    ASSERT_EQ(scorer.machines.size(), 1u);
    for (std::size_t r = 0; r < ds.records.size(); ++r) {
        SVMOutput out(2);
        ASSERT_TRUE(run.algorithm->Score(ds.records[r], &out).IsOK()) << r;
        // The classes lie on opposite sides of zero with a wide gap, so each training record has
        // to win its own class.
        EXPECT_EQ(out.GetWinningIndex(), static_cast<int>(ds.records[r][0])) << r;
        const Scorer::Machine& m = scorer.machines[0];
        const double f = scorer.DecisionValues(CaseOf(ds.varList, ds.records[r]))[0];
        double p = 1.0 / (1.0 + std::exp(f * m.paramA + m.paramB));
        p = std::min(std::max(p, 1e-7), 0.9999999);
        EXPECT_LT(std::fabs(p - out.GetOutProbabilities(0)), 1e-4) << r;
    }
}

}  // namespace
