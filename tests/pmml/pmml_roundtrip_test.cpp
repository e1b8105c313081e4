// Trained classifiers and regressors: the exported document is valid PMML 3.1
// and, read back on its own, reproduces the library's decision values.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "classifier/SVMCClassifier.h"
#include "kernel/SVMKernelMatrix.h"
#include "pmml/PmmlFixtures.h"
#include "regressor/SVMEpsRegressor.h"

using namespace pmmltest;

namespace {

// Trains models on synthetic records, exports each one to XML text, and compares what a scorer
// built from the parsed text alone computes with what the trained object computes. Both tests
// follow one order: generate records, declare fields whose ranges come from those records, set
// kernel and options, read the data, compute the kernel matrix, train, export, parse. The kernel
// matrix and the trainer share one settings object and one data set, so options are set before
// either is built. Parameter tables at the end of each half supply the kernels and options.
const std::vector<std::string> kColours{"red", "green", "blue"};

// K classes around distinct centres in (x0, x1); a colour that leans on the class.
std::vector<ZanCommon::Record> MixedClassRecords(int numOfClass, int perClass, unsigned seed) {
    // The engine is seeded by the caller and drawn in a fixed order (x0 noise, x1 noise, colour),
    // so equal arguments give equal records within one standard library. Another library may turn
    // the same seed into other values, because the standard leaves the distribution algorithms
    // open.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.2);
    std::uniform_int_distribution<int> flip(0, 3);
    std::vector<ZanCommon::Record> records;
    for (int n = 0; n < perClass; ++n) {
        // Classes are interleaved, so the record at index r has class r % numOfClass, and a stride
        // through the records can reach every class.
        for (int c = 0; c < numOfClass; ++c) {
            // Centres for classes 0 to 3 are (0, 0), (3, 1.5), (0, 3) and (3, 4.5). With a noise
            // deviation of 1.2 neighbouring classes overlap.
            const double x0 = 3.0 * (c % 2) + noise(rng);
            const double x1 = 1.5 * c + noise(rng);
            // One draw in four moves to the next colour. Class 2 normally gets 2 and then gets (2
            // + 1) % 3 = 0. The modulus must match the number of entries in kColours.
            const int colour = flip(rng) == 0 ? (c + 1) % 3 : c % 3;
            records.push_back({static_cast<double>(c), x0, x1, static_cast<double>(colour)});
        }
    }
    return records;
}

std::pair<double, double> Range(const std::vector<ZanCommon::Record>& records, int column) {
    // The start values lie outside the generated data, so the first record replaces both. With no
    // records they are returned as they are, with lo above hi.
    double lo = 1e300, hi = -1e300;
    for (const auto& r : records) {
        lo = std::min(lo, r[column]);
        hi = std::max(hi, r[column]);
    }
    return {lo, hi};
}

void SetKernel(SVMSettings& s, SVMConst::KernelFunctionType type) {
    s.SetKernelType(type);
    switch (type) {
        case SVMConst::Polynomial:
            s.SetGamma(0.5);
            s.SetBias(1.0);
            s.SetDegree(3);
            break;
        case SVMConst::RBF:
            s.SetGamma(0.7);
            break;
        case SVMConst::Sigmoid:
            s.SetGamma(0.2);
            s.SetBias(-0.3);
            break;
        // The linear case sets no parameters and leaves gamma, bias and degree as the settings
        // object had them.
        default:
            break;
    }
}

struct ClassCase {
    // Serves both as the printed parameter and as the test name suffix, so it must be unique in
    // its table and made of characters that GoogleTest accepts in a name.
    const char* what;
    int numOfClass;
    SVMConst::KernelFunctionType kernel;
    bool probability;
    bool scaling;
    double lower, upper;
};

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.what; }

class PmmlClassifierRoundTrip : public ::testing::TestWithParam<ClassCase> {};

TEST_P(PmmlClassifierRoundTrip, DocumentReproducesDecisionValues) {
    const ClassCase& c = GetParam();
    // The seed depends only on the class count, so all three-class cases train on the same 60
    // records and differ only in kernel and options.
    const auto records = MixedClassRecords(c.numOfClass, 20, 17u + static_cast<unsigned>(c.numOfClass));
    Fixture f;
    std::vector<std::string> classes;
    for (int k = 0; k < c.numOfClass; ++k) classes.push_back("class" + std::to_string(k));
    // Fields are added in the column order of the records: target, x0, x1, colour. The Range calls
    // use the same column numbers.
    f.list.Add(Cat("target", 2, classes, "Target"));
    f.list.Add(Cont("x0", 4, Range(records, 1).first, Range(records, 1).second));
    f.list.Add(Cont("x1", 4, Range(records, 2).first, Range(records, 2).second));
    f.list.Add(Cat("colour", 4, kColours, "Colour"));
    SetKernel(f.settings, c.kernel);
    f.settings.SetAppendProbability(c.probability);
    f.settings.SetVarScaling(c.scaling);
    f.settings.SetLowerBoundOfPredictors(c.lower);
    f.settings.SetUpperBoundOfPredictors(c.upper);
    f.settings.SetNumOfTargetCategories(static_cast<unsigned>(c.numOfClass));
    ASSERT_TRUE(f.Read(records).IsOK());
    SVMKernelMatrix matrix(&f.settings, f.data.get());
    ASSERT_TRUE(matrix.Compute().IsOK());
    SVMCClassifier classifier(&f.settings, &matrix, f.data.get(), f.data.get());
    const ZanSvm::ZanStatus trained = classifier.Train();
    // Training may end with a status that is not OK as long as it is not an error, whereas reading
    // and the matrix computation must be OK.
    ASSERT_FALSE(trained.IsError()) << trained.GetErrorCode();
    ASSERT_NE(classifier.GetModelInfo(), nullptr);

    ZanSvm::ZanStatus status;
    const std::string text = f.Export(classifier.GetModelInfo(), status);
    ASSERT_TRUE(status.IsOK()) << status.GetErrorCode();
    const Doc doc = Parse(text);
    ASSERT_TRUE(doc);
    const auto errors = Schema::Get().Errors(doc);
    // A schema violation is recorded without stopping the test, so the numeric comparison still
    // runs.
    EXPECT_TRUE(errors.empty()) << JoinErrors(errors);

    const Scorer scorer(doc);
    // One machine per unordered pair of classes: 1 for two classes, 3 for three, 6 for four.
    const std::size_t pairs = static_cast<std::size_t>(c.numOfClass * (c.numOfClass - 1) / 2);
    ASSERT_EQ(scorer.machines.size(), pairs);
    std::size_t p = 0;
    for (int i = 0; i < c.numOfClass; ++i) {
        // p advances with j, which fixes the machine order. For three classes, 0, 1 and 2 stand
        // for the pairs (0,1), (0,2) and (1,2), with the lower class as the response. The
        // comparisons below rely on this order matching the library's.
        for (int j = i + 1; j < c.numOfClass; ++j, ++p) {
            EXPECT_EQ(scorer.machines[p].response, classes[static_cast<std::size_t>(i)]);
            EXPECT_EQ(scorer.machines[p].nonResponse, classes[static_cast<std::size_t>(j)]);
        }
    }
    if (c.numOfClass == 2) {
        EXPECT_EQ(scorer.machines[0].targetCategory, classes[0]);
    }

    std::vector<double> library;
    // A stride of 7 shares no factor with 2, 3 or 4, so the sampled rows cycle through every
    // class. With four classes, rows 0, 7, 14 and 21 have classes 0, 3, 2 and 1.
    for (std::size_t r = 0; r < records.size(); r += 7) {
        classifier.DecisionValues(*f.data->GetRow(r), library);
        const std::vector<double> document = scorer.DecisionValues(f.CaseOf(records[r]));
        ASSERT_EQ(document.size(), library.size());
        for (std::size_t k = 0; k < pairs; ++k) {
            EXPECT_LT(RelativeDifference(document[k], library[k]), 1e-4)
                << "record " << r << " pair " << k << ": " << document[k] << " vs " << library[k];
        }
    }
    // A case that is not a training row.
    const ZanCommon::Record fresh{0, 1.25, -0.5, 2};
    SVMDataRow row;
    // The row is filled through the data set that held the training rows, while the scorer gets
    // the same raw record through CaseOf. The leading 0 only occupies the target column.
    ASSERT_TRUE(f.data->FillRow(fresh, row));
    classifier.DecisionValues(row, library);
    const std::vector<double> document = scorer.DecisionValues(f.CaseOf(fresh));
    for (std::size_t k = 0; k < pairs; ++k) EXPECT_LT(RelativeDifference(document[k], library[k]), 1e-4) << k;
}

// Each kernel runs with two and with three classes. Single cases add four classes and unscaled
// predictors, and two use bounds of -1 to 1 instead of 0 to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PmmlClassifierRoundTrip,
    ::testing::Values(ClassCase{"twoLinear", 2, SVMConst::Linear, true, true, 0.0, 1.0},
                      ClassCase{"twoPolynomial", 2, SVMConst::Polynomial, true, true, 0.0, 1.0},
                      ClassCase{"twoRbf", 2, SVMConst::RBF, false, true, 0.0, 1.0},
                      ClassCase{"twoSigmoid", 2, SVMConst::Sigmoid, true, true, 0.0, 1.0},
                      ClassCase{"threeLinear", 3, SVMConst::Linear, false, true, 0.0, 1.0},
                      ClassCase{"threePolynomial", 3, SVMConst::Polynomial, true, true, -1.0, 1.0},
                      ClassCase{"threeRbf", 3, SVMConst::RBF, true, true, 0.0, 1.0},
                      ClassCase{"threeSigmoid", 3, SVMConst::Sigmoid, false, true, 0.0, 1.0},
                      ClassCase{"fourRbfSymmetricBounds", 4, SVMConst::RBF, true, true, -1.0, 1.0},
                      ClassCase{"threeLinearUnscaled", 3, SVMConst::Linear, true, false, 0.0, 1.0}),
    [](const auto& tp) { return std::string(tp.param.what); });

struct RegressionCase {
    const char* what;
    SVMConst::KernelFunctionType kernel;
    bool errorScale;
};

void PrintTo(const RegressionCase& c, std::ostream* os) { *os << c.what; }

class PmmlRegressorRoundTrip : public ::testing::TestWithParam<RegressionCase> {};

TEST_P(PmmlRegressorRoundTrip, DocumentReproducesPredictions) {
    const RegressionCase& c = GetParam();
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> unif(0.0, 10.0);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::uniform_int_distribution<int> pick(0, 2);
    std::vector<ZanCommon::Record> records;
    for (int n = 0; n < 60; ++n) {
        const double x0 = unif(rng);
        const int colour = pick(rng);
        // The target is linear in x0 with a step of 2 for colour 1, so x0 = 5 gives 4.0 with
        // colour 1 and 2.0 otherwise, before noise.
        records.push_back({0.4 * x0 + (colour == 1 ? 2.0 : 0.0) + noise(rng), x0, static_cast<double>(colour)});
    }
    Fixture f;
    f.list.Add(Cont("y", 2, Range(records, 0).first, Range(records, 0).second));
    f.list.Add(Cont("x0", 4, Range(records, 1).first, Range(records, 1).second));
    f.list.Add(Cat("colour", 4, kColours));
    // The model type is set before the data is read and the matrix computed, as both use these
    // settings.
    f.settings.SetModelType(SVMConst::EpsilonSVR);
    SetKernel(f.settings, c.kernel);
    f.settings.SetAppendProbability(c.errorScale);
    ASSERT_TRUE(f.Read(records).IsOK());
    SVMKernelMatrix matrix(&f.settings, f.data.get());
    ASSERT_TRUE(matrix.Compute().IsOK());
    SVMEpsRegressor regressor(&f.settings, &matrix, f.data.get(), f.data.get());
    const ZanSvm::ZanStatus trained = regressor.Train();
    ASSERT_FALSE(trained.IsError()) << trained.GetErrorCode();
    ASSERT_NE(regressor.GetModelInfo(), nullptr);

    ZanSvm::ZanStatus status;
    const Doc doc = Parse(f.Export(regressor.GetModelInfo(), status));
    ASSERT_TRUE(status.IsOK()) << status.GetErrorCode();
    const auto errors = Schema::Get().Errors(doc);
    EXPECT_TRUE(errors.empty()) << JoinErrors(errors);
    const Scorer scorer(doc);
    ASSERT_EQ(scorer.machines.size(), 1u);
    // Regression has a single machine, so its coefficient count must equal the model's total
    // number of support vectors.
    EXPECT_EQ(scorer.machines[0].coefficients.size(), regressor.GetModelInfo()->GetNumOfSupportVectors());
    for (std::size_t r = 0; r < records.size(); r += 6) {
        const double library = regressor.Predict(*f.data->GetRow(r));
        // at(0) throws on an empty result, which fails the test instead of reading past the end.
        const double document = scorer.DecisionValues(f.CaseOf(records[r])).at(0);
        EXPECT_LT(RelativeDifference(document, library), 1e-4) << "record " << r << ": " << document << " vs " << library;
    }
    const xmlNode* deviation =
        Child(Child(Children(Find(doc, {"SupportVectorMachineModel"}), "SupportVectorMachine").at(0), "Extension"),
              "StandardDeviation");
    // Checks both directions: the element must be present when the error scale was requested and
    // absent when it was not.
    ASSERT_EQ(deviation != nullptr, c.errorScale);
    if (deviation) {
        // The comparison is exact, unlike the 1e-4 allowed for predictions, so the exported text
        // must carry enough digits to parse back to the same double.
        EXPECT_EQ(std::stod(Text(deviation)), regressor.GetModelInfo()->GetStdDev());
    }
}

// The polynomial case is the one without an error scale, and so the one that covers the absent
// deviation element.
INSTANTIATE_TEST_SUITE_P(Cases, PmmlRegressorRoundTrip,
                         ::testing::Values(RegressionCase{"linear", SVMConst::Linear, true},
                                           RegressionCase{"polynomial", SVMConst::Polynomial, false},
                                           RegressionCase{"rbf", SVMConst::RBF, true},
                                           RegressionCase{"sigmoid", SVMConst::Sigmoid, true}),
                         [](const auto& tp) { return std::string(tp.param.what); });

}  // namespace
