// A model trained by the library, written as PMML and read back by the
// evaluator scores every record as the library's own Score does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "classifier/SVMCClassifier.h"
#include "core/ModelArithmetic.h"
#include "core/SVMExp.h"
#include "core/VectorPrimitives.h"
#include "driver/SVMSupportRows.h"
#include "evaluator/SVMDocumentReader.h"
#include "pmml/PMMLHeaderOptions.h"
#include "support/AlgorithmFixture.h"
#include "support/PmmlDocument.h"
#include "zancommonr/ZanMV.h"

namespace {

// Trains a model on generated records, exports it as PMML, reads that text back and requires both
// sides to agree on each record. A shape picks the data, the settings and the document encoding,
// and the parameterized test runs the whole path for each shape. Comparisons with the library
// allow a small relative error, because the two sides compute separately; comparisons between the
// evaluator's own kernel paths, and of stored terms, are bit for bit. The remaining tests build
// special data: rows too sparse for the SIMD copy, models without probabilities, and a range that
// overflows a double. Each test must build the run before it exports or scores.
struct Shape {
    const char* name;
    SVMConst::KernelFunctionType kernel;
    int classes;  // 0: a regressor
    bool scaling;
    bool categorical;
    // Chooses the encoding the document must declare: UTF-8 when true, ISO-8859-1 when false.
    bool utf8;
    double lower;  // bounds of the predictors (and the category coding)
    double upper;
    // Last and defaulted, so that a shape may leave it out. It switches on the class probabilities
    // of a classifier and the error scale of a regressor.
    bool errorScale = true;
};

// Two continuous predictors around the class, a string categorical one that
// leans on it and a numeric categorical one that does not; the target sits
// between them. A regressor's target is a smooth function of them.
testdata::DataSet Make(const Shape& s, unsigned seed) {
    // One generator feeds all the draws, so a seed fixes the whole data set for a given standard
    // library. Adding, removing or reordering a draw changes all the values after it.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.7);
    std::uniform_int_distribution<int> pick(0, 2);
    testdata::DataSet ds;
    // Start values beyond any generated number, so the first record replaces all four and the
    // ranges end up as the exact extremes of the data.
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    const int n = 90;
    for (int r = 0; r < n; ++r) {
        // Classes take turns, so the 90 records hold each class equally often for 2 or 3 classes
        // and within one record for 4. A regressor keeps c at 0, so its predictors stay around one
        // centre.
        const int c = s.classes > 0 ? r % s.classes : 0;
        const double x0 = 1.5 * c + noise(rng) + 10.0;
        const double x1 = (c % 2 ? 2.0 : -1.0) + noise(rng);
        // One time in three the shade is drawn at random, otherwise it is c % 3. It therefore
        // matches the class with probability 2/3 + 1/3 * 1/3 = 7/9: informative, but not a perfect
        // predictor.
        const int shade = pick(rng) == 0 ? pick(rng) : c % 3;
        const int size = pick(rng);
        lo[0] = std::min(lo[0], x0), hi[0] = std::max(hi[0], x0);
        lo[1] = std::min(lo[1], x1), hi[1] = std::max(hi[1], x1);
        const double target = s.classes > 0 ? c : std::sin(x0) * 20.0 + x1 * x1 + 3.0 * shade + noise(rng);
        // The record layout is x0, target, x1, shade, size. The variables added below must keep
        // this order, since a value is matched to its variable by position.
        std::vector<double> v{x0, target, x1};
        if (s.categorical) {
            // Categorical values are stored as codes 0 to 2, an index into the variable's category
            // list, not as the category's text or number. A size of 1 thus means the category
            // "2.5".
            v.push_back(shade);
            v.push_back(size);
        }
        ds.records.emplace_back(v);
    }
    // The variables come after the loop because their ranges are the lowest and highest values
    // seen in it.
    ds.varList.Add(std::make_unique<ZanContVar>("x0", ZanRole::Predictor, lo[0], hi[0]));
    if (s.classes > 0) {
        std::vector<std::string> names{"setosa", "versicolor", "virginica", "\xC3\xA9t\xC3\xA9"};
        // Cuts the list to the number of classes, so 2 leaves setosa and versicolor. More than
        // four classes would append empty names. Only four classes keep the last name, the one
        // with non-ASCII letters in UTF-8.
        names.resize(static_cast<std::size_t>(s.classes));
        ds.varList.Add(std::make_unique<ZanCatVar>("class", ZanRole::Target, names, false));
    } else {
        ds.varList.Add(std::make_unique<ZanContVar>("y", ZanRole::Target, -100.0, 100.0));
    }
    ds.varList.Add(std::make_unique<ZanContVar>("x1", ZanRole::Predictor, lo[1], hi[1]));
    if (s.categorical) {
        ds.varList.Add(std::make_unique<ZanCatVar>("shade", ZanRole::Predictor,
                                                   std::vector<std::string>{"light", "mid", "dark"}, false));
        ds.varList.Add(
            std::make_unique<ZanCatVar>("size", ZanRole::Predictor, std::vector<std::string>{"1", "2.5", "10"}, true));
    }
    return ds;
}

SVMSettings Settings(const Shape& s) {
    SVMSettings settings;
    settings.SetModelType(s.classes > 0 ? SVMConst::CSVC : SVMConst::EpsilonSVR);
    settings.SetKernelType(s.kernel);
    // Unscaled predictors near 10 need a small gamma to keep the solver quick.
    settings.SetGamma(s.kernel == SVMConst::Sigmoid || !s.scaling ? 0.05 : 0.7);
    // The sigmoid kernel is tanh(gamma * dot + bias), so its small gamma and slightly negative
    // bias keep the argument away from the flat ends of the curve for moderate products.
    settings.SetBias(s.kernel == SVMConst::Sigmoid ? -0.2 : 0.4);
    settings.SetDegree(3);
    settings.SetC(s.kernel == SVMConst::Sigmoid ? 1.0 : 4.0);
    settings.SetVarScaling(s.scaling);
    settings.SetLowerBoundOfPredictors(s.lower);
    settings.SetUpperBoundOfPredictors(s.upper);
    settings.SetAppendProbability(s.errorScale);
    // Epsilon is the half-width of the band in which a regressor's errors cost nothing; C-SVC has
    // no such parameter, so it is left alone there.
    if (s.classes == 0) settings.SetEpsilon(0.5);
    return settings;
}

// The run built on the data set's records, its model written as PMML and read back.
::testing::AssertionResult Stored(testdata::AlgorithmRun& run, const testdata::DataSet& ds, std::string& document,
                                  std::unique_ptr<const SVMDocumentModel>& model) {
    // The pointer is tested first because creating the algorithm can fail, and Build must not be
    // reached then. Returning an AssertionResult lets a caller wrap the call in ASSERT_TRUE and
    // stop with the step that failed.
    if (!run.algorithm || !run.Build(ds.records).IsOK()) return ::testing::AssertionFailure() << "build failed";
    std::ostringstream out;
    if (!run.algorithm->ExportPMML(out, nullptr).IsOK()) return ::testing::AssertionFailure() << "export failed";
    // The text is handed out as well as the model, since callers parse it on their own or use its
    // size as a limit.
    document = out.str();
    const EvaluatorStatus read = SVMDocumentReader().ReadMemory(document.data(), document.size(), model);
    if (!read.IsOK()) return ::testing::AssertionFailure() << read.Text("document");
    return ::testing::AssertionSuccess();
}

// The tolerance is relative for large values and absolute below 1: near 200 a difference of 2e-7
// passes, near 0.001 only 1e-9 does. A NaN on either side fails, as a comparison with NaN is
// false.
bool Close(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)}); }

// The SIMD kernels against the sparse merge on one record: equal bit for bit.
void ExpectSameScore(const SVMScoreResult& fast, const SVMScoreResult& plain) {
    // Comparing bytes is stricter than ==: it tells 0.0 from -0.0, and it accepts a NaN only
    // against a NaN with the same bits.
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // A failed ASSERT leaves this helper only, not the calling test. It is needed here because the
    // loop indexes both vectors by the length of one.
    ASSERT_EQ(fast.decisionValues.size(), plain.decisionValues.size());
    for (std::size_t p = 0; p < plain.decisionValues.size(); ++p) {
        EXPECT_TRUE(same(fast.decisionValues[p], plain.decisionValues[p]))
            << p << ": " << fast.decisionValues[p] << " " << plain.decisionValues[p];
    }
    ASSERT_EQ(fast.probabilities.size(), plain.probabilities.size());
    for (std::size_t c = 0; c < plain.probabilities.size(); ++c) {
        EXPECT_TRUE(same(fast.probabilities[c], plain.probabilities[c]))
            << c << ": " << fast.probabilities[c] << " " << plain.probabilities[c];
    }
    EXPECT_EQ(fast.winner, plain.winner);
    // The interval belongs to a regressor, recognized by one decision value and no winner. The
    // count alone is not enough, since a two-class classifier also has a single decision value,
    // for its one pair.
    if (plain.decisionValues.size() == 1 && plain.winner < 0) {
        EXPECT_TRUE(same(fast.lower, plain.lower)) << fast.lower << " " << plain.lower;
        EXPECT_TRUE(same(fast.upper, plain.upper)) << fast.upper << " " << plain.upper;
    }
}

class EvaluatorRoundTrip : public ::testing::TestWithParam<Shape> {};

TEST_P(EvaluatorRoundTrip, ScoresEqualTheLibrarysOwn) {
    const Shape& s = GetParam();
    const testdata::DataSet ds = Make(s, 11);
    testdata::AlgorithmRun run(ds, Settings(s));
    ASSERT_TRUE(run.algorithm) << run.createStatus.GetErrorCode();
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    std::ostringstream out;
    // Exports with explicit header options to choose the encoding, which is why this test does the
    // steps itself instead of calling Stored.
    PMMLHeaderOptions header;
    header.writeUTF8 = s.utf8;
    ASSERT_TRUE(run.algorithm->ExportPMML(out, &header).IsOK());
    const std::string document = out.str();
    ASSERT_NE(document.find(s.utf8 ? "UTF-8" : "ISO-8859-1"), std::string::npos) << document.substr(0, 80);

    std::unique_ptr<const SVMDocumentModel> model;
    const EvaluatorStatus read = SVMDocumentReader().ReadMemory(document.data(), document.size(), model);
    ASSERT_TRUE(read.IsOK()) << read.Text("document") << "\n" << document;
    // Reads the same bytes with the SIMD kernels switched off, so a difference between the two
    // models' scores can only come from the way kernel values are computed.
    SVMDocumentReader plainReader;
    plainReader.SetVectorKernels(false);
    std::unique_ptr<const SVMDocumentModel> plain;
    ASSERT_TRUE(plainReader.ReadMemory(document.data(), document.size(), plain).IsOK());
    EXPECT_TRUE(model->HasVectorKernels());
    EXPECT_FALSE(plain->HasVectorKernels());
    EXPECT_EQ(model->IsRegression(), s.classes == 0);
    EXPECT_EQ(model->HasProbabilities(), s.errorScale);
    // Zero for a regressor; below, K decides which of the two kinds of result is checked.
    const std::size_t K = static_cast<std::size_t>(s.classes);

    // The library's listing of its machines is the document's, bit for bit.
    SVMModelTerms terms;
    ASSERT_TRUE(GetModelTerms(*run.algorithm, &terms).IsOK());
    ASSERT_EQ(terms.bias.size(), model->GetNumOfMachines());
    // The starts are offsets into one shared list of terms, with one more entry than there are
    // machines: machine m owns the terms from starts[m] up to, but not including, starts[m + 1].
    ASSERT_EQ(terms.starts.size(), model->GetNumOfMachines() + 1);
    EXPECT_EQ(terms.sigmoids, K > 0 && s.errorScale);
    // Compares doubles as integers, so that even a change in the last bit or in the sign of zero
    // shows. A coefficient must survive being written as decimal text and parsed again without any
    // loss.
    auto bits = [](double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (std::size_t m = 0; m < model->GetNumOfMachines(); ++m) {
        const SVMDocumentModel::MachineTerms stored = model->GetMachine(m);
        ASSERT_EQ(terms.starts[m + 1] - terms.starts[m], stored.count) << "machine " << m;
        for (std::size_t t = 0; t < stored.count; ++t) {
            EXPECT_EQ(terms.vectors[terms.starts[m] + t], stored.vectors[t]) << "machine " << m << " term " << t;
            EXPECT_EQ(bits(terms.coefficients[terms.starts[m] + t]), bits(stored.coefficients[t]))
                << "machine " << m << " term " << t;
        }
        EXPECT_EQ(bits(terms.bias[m]), bits(stored.bias)) << "machine " << m;
        // The sigmoid parameters are compared for shapes without sigmoids too, so both sides must
        // report the same bits there as well.
        EXPECT_EQ(bits(terms.paramA[m]), bits(stored.paramA)) << "machine " << m;
        EXPECT_EQ(bits(terms.paramB[m]), bits(stored.paramB)) << "machine " << m;
    }
    if (K > 0) {
        EXPECT_EQ(model->GetTargetCategories().size(), K);
        // The four-class shape is exported as ISO-8859-1, yet its last category is expected back
        // in UTF-8 bytes, so this also checks that the reader converts the text from the
        // document's encoding.
        EXPECT_EQ(
            model->GetTargetCategories().back(),
            K == 4 ? "\xC3\xA9t\xC3\xA9" : ds.varList.GetVarAt(1)->GetValueInfo()->GetValueAt(static_cast<int>(K) - 1));
    }

    // The evaluator's inputs by name, taken from the library's record layout.
    std::vector<int> position;
    // Maps each evaluator input to its place in the library's record. The target is not an input,
    // so with categorical predictors x0, x1, shade and size map to 0, 2, 3 and 4.
    for (const SVMDocumentModel::Input& input : model->GetInputs()) {
        int at = -1;
        for (unsigned v = 0; v < ds.varList.Size(); ++v) {
            if (ds.varList.GetVarAt(static_cast<int>(v))->GetName() == input.name) at = static_cast<int>(v);
        }
        ASSERT_GE(at, 0) << input.name;
        position.push_back(at);
    }
    EXPECT_EQ(model->GetInputs().size(), s.categorical ? 4u : 2u);

    SVMScoreScratch scratch(*model);
    SVMScoreResult result;
    SVMScoreScratch plainScratch(*plain);
    SVMScoreResult plainResult;
    std::vector<double> values(position.size());
    // Null for a regressor, whose modeler is another class. It is asserted only in the classifier
    // branch, after the regressor's branch has moved on to the next record.
    auto* classifier = dynamic_cast<SVMCClassifier*>(run.Concrete().GetModeler());
    SVMDataRow row;
    std::vector<double> decision;
    // The training records, and records outside the training ranges.
    std::vector<ZanCommon::Record> records = ds.records;
    for (std::size_t r = 0; r < 10; ++r) {
        std::vector<double> v = ds.records[r].Values();
        // Shifts x0 by -30 for the first record up to +33 for the tenth, where training values lie
        // near 10, and triples x1. The category codes stay as they are, because an unknown code
        // would be refused instead of scored.
        v[0] += 7.0 * static_cast<double>(r) - 30.0;
        v[2] *= 3.0;
        records.emplace_back(v);
    }
    for (const ZanCommon::Record& record : records) {
        for (std::size_t k = 0; k < position.size(); ++k) values[k] = record[position[k]];
        const EvaluatorStatus scored = model->Score(values.data(), values.size(), scratch, result);
        ASSERT_TRUE(scored.IsOK()) << scored.GetMessage();
        ASSERT_TRUE(plain->Score(values.data(), values.size(), plainScratch, plainResult).IsOK());
        ExpectSameScore(result, plainResult);
        if (K == 0) {
            // The library returns the mean, the deviation and the interval of a regressor through
            // one output object; all four are compared with the evaluator's result.
            SVMOutput library;
            ASSERT_TRUE(run.algorithm->Score(record, &library).IsOK());
            double lower = 0.0, upper = 0.0;
            library.GetCI(lower, upper);
            EXPECT_TRUE(Close(result.predicted, library.GetPredMean()))
                << result.predicted << " " << library.GetPredMean();
            EXPECT_TRUE(Close(result.stdDev, library.GetStdDev())) << result.stdDev << " " << library.GetStdDev();
            EXPECT_TRUE(Close(result.lower, lower)) << result.lower << " " << lower;
            EXPECT_TRUE(Close(result.upper, upper)) << result.upper << " " << upper;
            continue;
        }
        SVMOutput library(s.classes);
        ASSERT_TRUE(run.algorithm->Score(record, &library).IsOK());
        EXPECT_EQ(result.winner, library.GetWinningIndex());
        // Holds because the classifier shapes all leave errorScale at true. A classifier without
        // probabilities would return an empty list here and has its own test further down.
        ASSERT_EQ(result.probabilities.size(), K);
        for (std::size_t c = 0; c < K; ++c) {
            EXPECT_TRUE(Close(result.probabilities[c], library.GetOutProbabilities(static_cast<unsigned>(c))))
                << c << ": " << result.probabilities[c] << " " << library.GetOutProbabilities(static_cast<unsigned>(c));
        }
        ASSERT_NE(classifier, nullptr);
        // The row is reused for all records, so it is emptied first to keep nothing of the
        // previous one. FillRow puts the record into the sparse form that the classifier computes
        // on.
        row.indices.clear();
        row.values.clear();
        ASSERT_TRUE(const_cast<SVMDataSet&>(run.Concrete().GetTrainingSet()).FillRow(record, row));
        // Decision values are checked besides the probabilities, because a sigmoid flattens large
        // values and could hide a difference in them.
        classifier->DecisionValues(row, decision);
        ASSERT_EQ(result.decisionValues.size(), decision.size());
        for (std::size_t p = 0; p < decision.size(); ++p) {
            EXPECT_TRUE(Close(result.decisionValues[p], decision[p]))
                << p << ": " << result.decisionValues[p] << " " << decision[p];
        }
    }

    // A record the library refuses, the evaluator refuses too.
    values[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(model->Score(values.data(), values.size(), scratch, result).GetCode(), EvaluatorStatus::MissingValue);
    if (s.categorical) {
        // Puts a finite number back in place of the NaN, so that the category is the only thing
        // left to refuse. Codes run from 0 to 2, which makes 3 the first one out of range.
        values[0] = 1.0;
        values[2] = 3.0;  // "shade" has three categories
        EXPECT_EQ(model->Score(values.data(), values.size(), scratch, result).GetCode(), EvaluatorStatus::BadInput);
    }
    // The values still hold the NaN, or the unknown category, from the checks above. The expected
    // code is WrongSize all the same, so the count has to be judged before the values.
    EXPECT_EQ(model->Score(values.data(), values.size() - 1, scratch, result).GetCode(), EvaluatorStatus::WrongSize);
}

// Each of the four kernels appears with a classifier and with a regressor. After the name come
// kernel, classes, scaling, categorical, utf8, lower and upper; only the last shape sets
// errorScale. The names become part of the test names, so they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Shapes, EvaluatorRoundTrip,
    ::testing::Values(Shape{"linear_2_scaled", SVMConst::Linear, 2, true, false, false, 0.0, 1.0},
                      Shape{"polynomial_3_unscaled_categorical", SVMConst::Polynomial, 3, false, true, true, 0.0, 1.0},
                      Shape{"rbf_4_scaled_categorical", SVMConst::RBF, 4, true, true, false, 0.0, 1.0},
                      Shape{"rbf_2_unscaled_categorical_utf8", SVMConst::RBF, 2, false, true, true, 0.0, 1.0},
                      Shape{"sigmoid_3_scaled_categorical", SVMConst::Sigmoid, 3, true, true, false, 0.0, 1.0},
                      Shape{"rbf_3_symmetric_bounds", SVMConst::RBF, 3, true, true, true, -1.0, 1.0},
                      Shape{"regressor_linear_scaled_categorical", SVMConst::Linear, 0, true, true, false, 0.0, 1.0},
                      Shape{"regressor_polynomial_unscaled", SVMConst::Polynomial, 0, false, false, true, 0.0, 1.0},
                      Shape{"regressor_rbf_symmetric_bounds", SVMConst::RBF, 0, true, true, true, -1.0, 1.0},
                      Shape{"regressor_sigmoid_without_error_scale", SVMConst::Sigmoid, 0, true, true, false, 0.0, 1.0,
                            false}),
    [](const auto& shape) { return std::string(shape.param.name); });

// Support vectors too sparse for the SIMD copy keep the merge, and still
// score as the library does.
TEST(EvaluatorReader, SparseSupportVectorsKeepTheMerge) {
    const int predictors = 24;
    testdata::DataSet ds;
    ds.varList.Add(std::make_unique<ZanCatVar>("class", ZanRole::Target, std::vector<std::string>{"a", "b"}, false));
    for (int p = 0; p < predictors; ++p) {
        ds.varList.Add(std::make_unique<ZanContVar>("x" + std::to_string(p), ZanRole::Predictor, 0.0, 3.0));
    }
    // Two non-zero predictors a record: the copy would be 12 times the rows.
    for (int r = 0; r < 60; ++r) {
        std::vector<double> v(1 + predictors, 0.0);
        // The target comes first in this layout, so predictor p sits at index 1 + p.
        v[0] = r % 2;
        v[1 + r % predictors] = 1.0 + (r % 2);
        // The two columns of a record never coincide: r and 7r + 3 would have to be equal modulo
        // 24, and 6r = 21 has no solution there. For r = 1 they are x1 with 2.0 and x10 with 0.52.
        v[1 + (r * 7 + 3) % predictors] = 0.5 + 0.02 * r;
        ds.records.emplace_back(v);
    }
    SVMSettings settings;
    settings.SetModelType(SVMConst::CSVC);
    settings.SetKernelType(SVMConst::RBF);
    settings.SetGamma(0.5);
    // Without scaling a zero stays a zero, which is what keeps the rows sparse.
    settings.SetVarScaling(false);
    settings.SetAppendProbability(true);
    testdata::AlgorithmRun run(ds, settings);
    std::string document;
    std::unique_ptr<const SVMDocumentModel> model;
    ASSERT_TRUE(Stored(run, ds, document, model));
    EXPECT_FALSE(model->HasVectorKernels());
    ASSERT_EQ(model->GetInputs().size(), static_cast<std::size_t>(predictors));
    SVMScoreScratch scratch(*model);
    SVMScoreResult result;
    for (const ZanCommon::Record& record : ds.records) {
        // Skips the target at the front. What is left is x0 to x23, in the order of the
        // evaluator's inputs.
        const std::vector<double> values(record.Values().begin() + 1, record.Values().end());
        ASSERT_TRUE(model->Score(values.data(), values.size(), scratch, result).IsOK());
        SVMOutput library(2);
        ASSERT_TRUE(run.algorithm->Score(record, &library).IsOK());
        EXPECT_EQ(result.winner, library.GetWinningIndex());
        EXPECT_TRUE(Close(result.probabilities[0], library.GetOutProbabilities(0u)))
            << result.probabilities[0] << " " << library.GetOutProbabilities(0u);
    }
}

// On support vectors too sparse for the SIMD copy the evaluator computes a
// record's kernel values through groups over the vectors' column masks, or
// without them in batches of merges; both give decision values equal to the
// sums of one kernel value per support vector, from the document alone, bit
// for bit, for every kernel and over several batches.
TEST(EvaluatorReader, BatchedSparseKernelsEqualOneVectorAtATime) {
    const int predictors = 40;
    for (const SVMConst::KernelFunctionType kernel :
         {SVMConst::Linear, SVMConst::Polynomial, SVMConst::RBF, SVMConst::Sigmoid}) {
        SCOPED_TRACE(kernel);
        testdata::DataSet ds;
        ds.varList.Add(
            std::make_unique<ZanCatVar>("class", ZanRole::Target, std::vector<std::string>{"a", "b", "c"}, false));
        for (int p = 0; p < predictors; ++p) {
            ds.varList.Add(std::make_unique<ZanContVar>("x" + std::to_string(p), ZanRole::Predictor, 0.0, 3.0));
        }
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> column(0, predictors - 1);
        std::uniform_real_distribution<double> value(0.1, 3.0);
        for (int r = 0; r < 240; ++r) {
            std::vector<double> v(1 + predictors, 0.0);
            v[0] = r % 3;
            // Each class has five columns of its own: x0 to x4, x5 to x9 and x10 to x14. Record 7
            // is in class 1 and sets x7, at index 8.
            v[1 + (r % 3) * 5 + r % 5] = value(rng);
            // May hit the column just set and replace it, so a record has one or two non-zero
            // predictors out of 40.
            v[1 + column(rng)] = value(rng);
            ds.records.emplace_back(v);
        }
        SVMSettings settings;
        settings.SetModelType(SVMConst::CSVC);
        settings.SetKernelType(kernel);
        settings.SetGamma(kernel == SVMConst::Sigmoid ? 0.05 : 0.5);
        settings.SetBias(kernel == SVMConst::Sigmoid ? -0.2 : 0.4);
        settings.SetDegree(3);
        settings.SetVarScaling(false);
        settings.SetAppendProbability(true);
        testdata::AlgorithmRun run(ds, settings);
        std::string document;
        std::unique_ptr<const SVMDocumentModel> model;
        ASSERT_TRUE(Stored(run, ds, document, model));
        EXPECT_FALSE(model->HasVectorKernels());
        EXPECT_TRUE(model->HasSparseGroups());
        // The batch boundary is only crossed with more than 64 support vectors; with fewer, the
        // test would pass without trying several batches.
        EXPECT_GT(model->GetNumOfSupportVectors(), 64u) << "more than one batch";
        SVMDocumentReader plainReader;
        plainReader.SetVectorKernels(false);
        std::unique_ptr<const SVMDocumentModel> plain;
        ASSERT_TRUE(plainReader.ReadMemory(document.data(), document.size(), plain).IsOK());
        EXPECT_FALSE(plain->HasSparseGroups());

        const pmmltest::Doc doc = pmmltest::Parse(document);
        const pmmltest::Scorer scorer(doc);
        struct Row {
            std::vector<std::int32_t> indices;
            std::vector<double> values;
        };
        // Drops the exact zeros and keeps the positions in ascending order, which a merge of two
        // rows relies on. {0, 1.5, 0, 2} becomes indices {1, 3} with values {1.5, 2}.
        const auto sparse = [](const std::vector<double>& dense) {
            Row row;
            for (std::size_t i = 0; i < dense.size(); ++i) {
                if (dense[i] == 0.0) continue;
                row.indices.push_back(static_cast<std::int32_t>(i));
                row.values.push_back(dense[i]);
            }
            return row;
        };
        // The reference for one pair of rows. Equality of bits depends on the order of the
        // operations and on SVMExp and IntegerPower, since std::exp or std::pow may round the last
        // bit differently. For the polynomial kernel a dot product of 2 gives (2 * 0.5 + 0.4)^3 =
        // 2.744.
        const auto kernelValue = [&](const Row& x, const Row& y) {
            const double dot =
                SparseDot(x.indices.data(), x.values.data(), x.indices.size(), y.indices.data(), y.values.data(),
                          y.indices.size());
            switch (kernel) {
                case SVMConst::Polynomial:
                    return IntegerPower(dot * settings.GetGamma() + settings.GetBias(), settings.GetDegree());
                case SVMConst::RBF:
                    return SVMExp(-(SparseSquaredDistance(x.indices.data(), x.values.data(), x.indices.size(),
                                                          y.indices.data(), y.values.data(), y.indices.size()) *
                                    settings.GetGamma()));
                case SVMConst::Sigmoid:
                    return std::tanh(dot * settings.GetGamma() + settings.GetBias());
                default:
                    return dot;
            }
        };
        SVMScoreScratch scratch(*model);
        SVMScoreResult result;
        for (const ZanCommon::Record& record : ds.records) {
            // Both models are held to the same reference, so the groups and the batched merges are
            // also proved equal to each other.
            for (const SVMDocumentModel* scoring : {model.get(), plain.get()}) {
                const std::vector<double> values(record.Values().begin() + 1, record.Values().end());
                ASSERT_TRUE(scoring->Score(values.data(), values.size(), scratch, result).IsOK());
                const Row x = sparse(scorer.Vector(pmmltest::CaseOf(ds.varList, record)));
                ASSERT_EQ(result.decisionValues.size(), scorer.machines.size());
                for (std::size_t m = 0; m < scorer.machines.size(); ++m) {
                    const pmmltest::Scorer::Machine& machine = scorer.machines[m];
                    // Sums in the order in which the document lists the machine's vectors and adds
                    // the bias last. Floating-point addition is not associative, so another order
                    // could change the last bits and fail the comparison.
                    double expected = 0.0;
                    for (std::size_t k = 0; k < machine.vectorIds.size(); ++k) {
                        const Row y = sparse(scorer.vectors.at(machine.vectorIds[k]));
                        expected += machine.coefficients[k] * kernelValue(x, y);
                    }
                    expected += machine.bias;
                    const double got = result.decisionValues[m];
                    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                        << (scoring == plain.get() ? "merges" : "groups") << ", machine " << m << ": " << got << " "
                        << expected;
                }
            }
        }
    }
}

// Without probability parameters a classifier still gives the library's
// decision values, and the category that wins most pairs.
TEST(EvaluatorReader, ScoresByVotesWithoutProbabilitiesAndKeepsTheSizeLimit) {
    const Shape s{"rbf_3", SVMConst::RBF, 3, true, true, false, 0.0, 1.0, false};
    const testdata::DataSet ds = Make(s, 5);
    testdata::AlgorithmRun run(ds, Settings(s));
    std::string document;
    std::unique_ptr<const SVMDocumentModel> model;
    ASSERT_TRUE(Stored(run, ds, document, model));
    EXPECT_FALSE(model->HasProbabilities());
    auto* classifier = dynamic_cast<SVMCClassifier*>(run.Concrete().GetModeler());
    ASSERT_NE(classifier, nullptr);
    SVMScoreScratch scratch(*model);
    SVMScoreResult result;
    SVMDataRow row;
    std::vector<double> decision;
    for (const ZanCommon::Record& record : ds.records) {
        // The inputs are x0, x1, shade, size: the record without its target.
        const std::vector<double> values{record[0], record[2], record[3], record[4]};
        ASSERT_TRUE(model->Score(values.data(), values.size(), scratch, result).IsOK());
        row.indices.clear();
        row.values.clear();
        ASSERT_TRUE(const_cast<SVMDataSet&>(run.Concrete().GetTrainingSet()).FillRow(record, row));
        classifier->DecisionValues(row, decision);
        ASSERT_EQ(result.decisionValues.size(), decision.size());
        for (std::size_t k = 0; k < decision.size(); ++k) {
            // The tolerance is purely relative here, without the floor of 1 that Close has, so it
            // is stricter for decision values near zero.
            EXPECT_NEAR(result.decisionValues[k], decision[k], 1e-9 * std::fabs(decision[k]));
        }
        int votes[3] = {0, 0, 0};
        // The pairs come in the order (0,1), (0,2), (1,2), and a positive value votes for the
        // first of the pair. Values 0.8, -0.3 and 1.2 give one vote each to categories 0, 2 and 1.
        votes[decision[0] > 0 ? 0 : 1]++;
        votes[decision[1] > 0 ? 0 : 2]++;
        votes[decision[2] > 0 ? 1 : 2]++;
        // Compares the number of votes, not the category, so on a tie any of the leading
        // categories is accepted as the winner.
        EXPECT_EQ(votes[result.winner], *std::max_element(votes, votes + 3));
        EXPECT_TRUE(result.probabilities.empty());
    }

    // One byte over the limit is refused, from memory and from a file.
    const SVMDocumentReader small(document.size() - 1);
    EXPECT_EQ(small.ReadMemory(document.data(), document.size(), model).GetCode(), EvaluatorStatus::TooLarge);
    // The pointer held the good model until now, so this shows that a refused read clears it. The
    // model must not be used after this point.
    EXPECT_EQ(model, nullptr);
    const std::string path = std::string(ZANSVM_BINARY_DIR) + "/evaluator_size_limit.pmml";
    // Binary mode keeps line ends as they are, so the file is exactly as long as the document. The
    // temporary stream is closed at the end of the statement, before the file is read.
    std::ofstream(path, std::ios::binary) << document;
    EXPECT_EQ(small.ReadFile(path, model).GetCode(), EvaluatorStatus::TooLarge);
    // The limit is inclusive: a document of exactly that size is accepted.
    EXPECT_TRUE(SVMDocumentReader(document.size()).ReadFile(path, model).IsOK());
}

}  // namespace

// A predictor whose range exceeds the largest double: the plain scaling
// formula overflows (its range, or a value minus the minimum), and the
// library scales through its wide path. The evaluator scales alike, so it
// scores such records as the library does instead of refusing them.
TEST(EvaluatorReader, OverflowingScalingScoresAsTheLibrary) {
    const double big = std::numeric_limits<double>::max();
    testdata::DataSet ds;
    ds.varList.Add(std::make_unique<ZanContVar>("wide", ZanRole::Predictor, -big, big));
    ds.varList.Add(std::make_unique<ZanCatVar>("class", ZanRole::Target, std::vector<std::string>{"a", "b"}, false));
    ds.varList.Add(std::make_unique<ZanContVar>("x", ZanRole::Predictor, 0.0, 4.0));
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int r = 0; r < 60; ++r) {
        const int c = r % 2;
        // Class 0 lies between -0.9 and -0.1 times the largest double and class 1 between 0.1 and
        // 0.9 times, so each value is finite although the variable's range, big - (-big), is
        // infinite.
        ds.records.emplace_back(std::vector<double>{(c ? 0.1 : -0.9) * big + 0.8 * big * u(rng), double(c),
                                                    1.0 + 2.0 * c + u(rng)});
    }
    SVMSettings settings;
    settings.SetModelType(SVMConst::CSVC);
    settings.SetKernelType(SVMConst::RBF);
    settings.SetGamma(2.0);
    settings.SetVarScaling(true);
    settings.SetAppendProbability(true);
    testdata::AlgorithmRun run(ds, settings);
    std::string document;
    std::unique_ptr<const SVMDocumentModel> model;
    ASSERT_TRUE(Stored(run, ds, document, model));
    ASSERT_EQ(model->GetInputs().size(), 2u);
    // The values below are passed by position as wide, then x, so the order of the inputs has to
    // be certain first.
    ASSERT_EQ(model->GetInputs()[0].name, "wide");
    SVMScoreScratch scratch(*model);
    SVMScoreResult result;
    // 0: the range overflows; the larger values: the value minus the minimum does too.
    for (const double wide : {0.0, big, -0.99 * big, 0.5 * big, 0.9 * big}) {
        for (const double x : {0.5, 2.0, 3.5}) {
            // The library's record keeps a slot for the target between the two predictors, filled
            // here with class 0; the evaluator's values leave it out.
            const ZanCommon::Record record(std::vector<double>{wide, 0.0, x});
            SVMOutput library(2);
            ASSERT_TRUE(run.algorithm->Score(record, &library).IsOK()) << wide;
            const std::vector<double> values{wide, x};
            const EvaluatorStatus scored = model->Score(values.data(), values.size(), scratch, result);
            ASSERT_TRUE(scored.IsOK()) << wide << ": " << scored.GetMessage();
            EXPECT_EQ(result.winner, library.GetWinningIndex()) << wide;
            EXPECT_TRUE(Close(result.probabilities[0], library.GetOutProbabilities(0u)))
                << wide << ": " << result.probabilities[0] << " " << library.GetOutProbabilities(0u);
        }
    }
}
