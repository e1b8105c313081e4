#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interface/PollCountCancel.h"
#include "interface/StatusCodes.h"
#include "kernel/SVMKernelHolder.h"
#include "model/SVMModelInfo.h"
#include "model/SVMOutput.h"
#include "support/FastPathComparison.h"
#include "support/RegressionData.h"
#include "zancommonr/ZanMV.h"

using testdata::RegressionHarness;
using testdata::RegressionSettings;
using testdata::TrimmedMae;
namespace Code = ZanSvm::StatusCode;

namespace {

std::vector<double> Errors(RegressionHarness& h, const SVMDataSet& set) {
    std::vector<double> errors;
    for (std::size_t j = 0; j < set.GetNumOfRows(); ++j) {
        errors.push_back(std::fabs(h.regressor->Predict(*set.GetRow(j)) - set.GetRow(j)->target));
    }
    return errors;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void ExpectOutputUntouched(const SVMOutput& out) {
    double lo = 0.0, hi = 0.0;
    out.GetCI(lo, hi);
    EXPECT_EQ(out.GetPredMean(), -111.0);
    EXPECT_EQ(out.GetStdDev(), -222.0);
    EXPECT_EQ(lo, -333.0);
    EXPECT_EQ(hi, -444.0);
}

SVMOutput MarkedOutput() {
    SVMOutput out;
    out.SetPredMean(-111.0);
    out.SetStdDev(-222.0);
    out.SetCI(-333.0, -444.0);
    return out;
}

}  // namespace

// A target that is exactly linear in the predictors (and far from zero, so an
// unscaled response is needed) lies inside the tube at every training row,
// and the free support vectors sit on the tube's edge on the side their
// coefficient's sign says.
TEST(SVMEpsRegressor, LinearTargetRecoveredWithinTube) {
    const double epsilon = 0.1, tolerance = 1e-5, c = 1000.0;
    auto data = testdata::LinearRegression(30, 3, 1000.0);
    SVMSettings s = RegressionSettings(SVMConst::Linear, c, epsilon);
    s.SetTolerance(tolerance);
    s.SetAppendProbability(false);
    RegressionHarness h(s, data);
    ASSERT_TRUE(h.readStatus.IsOK());
    ASSERT_TRUE(h.regressor->Train().IsOK());

    const SVMModelInfo* model = h.regressor->GetModelInfo();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetNumOfClass(), 2u);
    EXPECT_EQ(model->GetStdDev(), 0.0);
    const double slack = 10 * tolerance;
    double sumCoef = 0.0;
    int onEdge = 0;
    for (unsigned k = 0; k < model->GetNumOfSupportVectors(); ++k) {
        const supportVector* sv = model->GetSupportVector(k);
        ASSERT_EQ(sv->coefficients.size(), 1u);
        EXPECT_EQ(sv->coefficients[0].first, 0u);
        const double coef = sv->coefficients[0].second;
        EXPECT_EQ(sv->target, coef > 0.0 ? 0u : 1u);
        if (k > 0) {
            EXPECT_LT(model->GetSupportVector(k - 1)->record, sv->record);
        }
        EXPECT_LE(std::fabs(coef), c);
        sumCoef += coef;
        if (coef != 0.0 && std::fabs(coef) < c * (1 - 1e-9)) {
            const SVMDataRow& x = *h.training->GetRow(sv->record);
            const double residual = x.target - h.regressor->Predict(x);
            EXPECT_NEAR(residual, coef > 0.0 ? epsilon : -epsilon, slack) << "record " << sv->record;
            ++onEdge;
        }
    }
    EXPECT_GT(onEdge, 0);
    EXPECT_NEAR(sumCoef, 0.0, 1e-9 * c);

    for (std::size_t k = 0; k < data.records.size(); ++k) {
        const SVMDataRow& x = *h.training->GetRow(k);
        EXPECT_LE(std::fabs(h.regressor->Predict(x) - x.target), epsilon + slack) << "row " << k;
    }
    // A point between two training rows is inside the tube too: the fit is linear.
    std::vector<double> mid;
    for (int i = 0; i < data.records[0].Size(); ++i) mid.push_back(0.5 * (data.records[0][i] + data.records[1][i]));
    SVMDataRow row = h.Row(ZanCommon::Record(mid));
    SVMOutput out;
    ASSERT_TRUE(h.regressor->Score(row, &out).IsOK());
    EXPECT_LE(std::fabs(out.GetPredMean() - mid[0]), epsilon + slack);
}

// The prediction is the model store's expansion sum c_s K(x, x_s) + bias, for
// every kernel, and keeps the kernel the model was trained with.
TEST(SVMEpsRegressor, PredictionIsTheStoredExpansion) {
    const SVMConst::KernelFunctionType kernels[] = {SVMConst::Linear, SVMConst::Polynomial, SVMConst::RBF,
                                                    SVMConst::Sigmoid};
    auto data = testdata::LinearRegression(25, 2, 2.0, 0.5);
    for (auto kernel : kernels) {
        SCOPED_TRACE(static_cast<int>(kernel));
        SVMSettings s = RegressionSettings(kernel, 10.0);
        s.SetGamma(0.7);
        s.SetBias(0.3);
        s.SetDegree(2);
        RegressionHarness h(s, data);
        ASSERT_TRUE(h.regressor->Train().IsOK());
        const SVMModelInfo* model = h.regressor->GetModelInfo();
        ASSERT_NE(model, nullptr);
        ASSERT_GE(model->GetNumOfSupportVectors(), 2u);

        SVMKernelGuard k(h.settings);
        std::vector<double> expected;
        for (std::size_t r = 0; r < h.training->GetNumOfRows(); ++r) {
            const SVMDataRow& x = *h.training->GetRow(r);
            double f = model->GetBias(0u);
            for (unsigned v = 0; v < model->GetNumOfSupportVectors(); ++v) {
                const supportVector* sv = model->GetSupportVector(v);
                f += sv->coefficients[0].second * k(x, *h.training->GetRow(sv->record));
            }
            EXPECT_NEAR(h.regressor->Predict(x), f, 1e-9 * (1 + std::fabs(f)));
            expected.push_back(f);
        }
        // A later change of the settings does not change the trained model's predictions.
        h.settings.SetGamma(5.0);
        h.settings.SetKernelType(SVMConst::Linear);
        for (std::size_t r = 0; r < h.training->GetNumOfRows(); ++r) {
            EXPECT_NEAR(h.regressor->Predict(*h.training->GetRow(r)), expected[r], 1e-9 * (1 + std::fabs(expected[r])));
        }
    }
}

struct ScaleCase {
    const char* name;
    std::vector<double> predictions;
    std::vector<double> targets;
    long code;
    double scale;       // the value written on success
    double errorScale;  // GetErrorScale afterwards
};

// Trimming is strict and relative to 5 sqrt(2) mae; errors are absolute;
// entries beyond the shorter sequence are ignored; no rows is 150006.
TEST(SVMEpsRegressor, EstimateErrorScaleTable) {
    const std::vector<double> tenOnes(10, 1.0);
    std::vector<double> tenTargets(10, 0.0);
    std::vector<double> elevenPredictions = tenOnes;
    elevenPredictions.push_back(100.0);
    std::vector<double> elevenTargets = tenTargets;
    elevenTargets.push_back(0.0);
    // Two outliers whose sum rounds down: taking them back out leaves -2^-52.
    std::vector<double> dwarfing(100, 0.0);
    dwarfing[0] = 1.0;
    dwarfing[1] = 1.0 + std::ldexp(1.0, -52);
    const ScaleCase cases[] = {
        {"no trimming", {1, 1, 1, 1, 100}, {0, 0, 0, 0, 0}, Code::OK, 20.8, 20.8},
        {"one trimmed", elevenPredictions, elevenTargets, Code::OK, 1.0, 1.0},
        {"absolute errors", {0, 2, 5, 1}, {1, 1, 3, 4}, Code::OK, 1.75, 1.75},
        {"exact predictions", {3, -4}, {3, -4}, Code::OK, 0.0, 0.0},
        {"outliers that dwarf the rest", dwarfing, std::vector<double>(100, 0.0), Code::OK, 0.0, 0.0},
        {"no rows", {}, {}, Code::AllOutliers, -7.0, 0.0},
        {"surplus targets ignored", {1, 2}, {0, 0, 500}, Code::OK, 1.5, 1.5},
        {"missing targets", {1, 2, 900}, {0, 0}, Code::OK, 1.5, 1.5},
        // An infinite scale would make every interval infinite.
        {"overflowing errors", {1.7e308, 1, 1}, {-1.7e308, 0, 0}, Code::AllOutliers, -7.0, HUGE_VAL},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto data = testdata::LinearRegression(5, 1, 0.0);
        RegressionHarness h(RegressionSettings(SVMConst::Linear), data);
        double scale = -7.0;
        ZanSvm::ZanStatus st = h.regressor->EstimateErrorScale(tc.predictions, tc.targets, scale);
        EXPECT_EQ(st.GetErrorCode(), tc.code);
        EXPECT_EQ(st.IsError(), tc.code != Code::OK);
        EXPECT_EQ(scale, tc.scale);
        EXPECT_EQ(h.regressor->GetErrorScale(), tc.errorScale);
    }
}

// Constant targets: the first selection is already optimal, nothing becomes
// a support vector, and there is no model to display or score.
TEST(SVMEpsRegressor, ConstantTargetsGiveTooFewSupportVectors) {
    auto data = testdata::ConstantTarget(20, 2, 7.5);
    RegressionHarness h(RegressionSettings(SVMConst::RBF), data);
    ZanSvm::ZanStatus st = h.regressor->Train();
    EXPECT_EQ(st, ZanSvm::ZanStatus(Code::TooFewSupportVectors, false));
    EXPECT_EQ(h.regressor->GetStatus(), st);
    EXPECT_EQ(h.regressor->GetModelInfo(), nullptr);

    std::ostringstream dump;
    h.regressor->Display(dump);
    EXPECT_EQ(dump.str(), "Start of SVMEpsRegressor display\nEnd of SVMEpsRegressor display\n");

    SVMOutput out = MarkedOutput();
    EXPECT_EQ(h.regressor->Score(*h.training->GetRow(0), &out), st);
    ExpectOutputUntouched(out);
    EXPECT_EQ(h.regressor->Predict(*h.training->GetRow(0)), 0.0);
    EXPECT_TRUE(h.regressor->GetWarnings().empty());
}

// A classification record would not show the prediction, and a row whose
// kernel values are not finite has none: both are refused, the record kept.
TEST(SVMEpsRegressor, AClassificationOutputOrANonFiniteRowIsRefused) {
    auto data = testdata::LinearRegression(20, 2, 1.0);
    RegressionHarness h(RegressionSettings(SVMConst::RBF), data);
    ASSERT_TRUE(h.regressor->Train().IsOK());
    const SVMDataRow& row = *h.training->GetRow(0);
    for (int n : {0, 1, 2}) {
        SVMOutput out(n);
        EXPECT_EQ(h.regressor->Score(row, &out), ZanSvm::ZanStatus(Code::UnusableRecord, false)) << n;
        EXPECT_EQ(out.GetPredMean(), ZanMV::gMissingValue) << n;
    }
    SVMDataRow nan = row;
    ASSERT_FALSE(nan.values.empty());
    nan.values[0] = std::nan("");
    SVMOutput out = MarkedOutput();
    EXPECT_EQ(h.regressor->Score(nan, &out), ZanSvm::ZanStatus(Code::UnusableRecord, false));
    ExpectOutputUntouched(out);
    EXPECT_TRUE(h.regressor->Score(row, &out).IsOK());
}

// The half-width is -(ln(c) sigma) with c = 1 - 0.95 as a double; without
// probability output sigma is 0 and the interval collapses on the prediction.
TEST(SVMEpsRegressor, IntervalFormula) {
    EXPECT_EQ(SVMEpsRegressor::kIntervalTail, 1.0 - 0.95);
    EXPECT_NE(SVMEpsRegressor::kIntervalTail, 0.05);

    auto data = testdata::LinearRegression(20, 2, 1.0);
    SVMSettings s = RegressionSettings(SVMConst::Linear, 100.0);
    s.SetAppendProbability(false);
    RegressionHarness h(s, data);
    ASSERT_TRUE(h.regressor->Train().IsOK());
    SVMModelInfo* model = h.regressor->GetModelInfo();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetStdDev(), 0.0);

    const SVMDataRow& row = *h.training->GetRow(3);
    const double mean = h.regressor->Predict(row);
    for (double sigma : {0.0, 1.0, 2.5}) {
        SCOPED_TRACE(sigma);
        model->SetStdDev(sigma);
        SVMOutput out;
        ASSERT_TRUE(h.regressor->Score(row, &out).IsOK());
        double lo = 0.0, hi = 0.0;
        out.GetCI(lo, hi);
        EXPECT_EQ(out.GetPredMean(), mean);
        EXPECT_EQ(out.GetStdDev(), sigma);
        EXPECT_EQ(lo, mean + std::log(testdata::kIntervalTail) * sigma);
        EXPECT_EQ(hi, mean - std::log(testdata::kIntervalTail) * sigma);
        EXPECT_NEAR(hi - mean, 2.995732273553991 * sigma, 1e-12 * (1 + sigma));
    }
}

// Without a second source the error scale comes from the training rows.
// The training rows' predictions read their kernel values from the kernel
// matrix, in blocks of rows; they must give the scale that Predict gives.
TEST(SVMEpsRegressor, ErrorScaleFromTrainingRows) {
    struct Case {
        SVMConst::KernelFunctionType kernel;
        int rows;
    };
    for (const Case c : {Case{SVMConst::RBF, 40}, Case{SVMConst::Polynomial, 43}, Case{SVMConst::Linear, 21}}) {
        SCOPED_TRACE("kernel " + std::to_string(c.kernel) + ", rows " + std::to_string(c.rows));
        auto data = testdata::LinearRegression(c.rows, 2, 5.0, 1.0);
        RegressionHarness h(RegressionSettings(c.kernel, 10.0), data);
        ASSERT_TRUE(h.regressor->Train().IsOK());
        const double expected = TrimmedMae(Errors(h, *h.training));
        EXPECT_GT(expected, 0.0);
        EXPECT_NEAR(h.regressor->GetModelInfo()->GetStdDev(), expected, 1e-12 * expected);
        EXPECT_EQ(h.regressor->GetErrorScale(), h.regressor->GetModelInfo()->GetStdDev());
    }
}

// A separate probability set (other rows, more of them than training rows,
// shifted targets and one gross outlier) sets the error scale and never
// reaches training.
TEST(SVMEpsRegressor, SeparateProbabilitySetOnlyScalesErrors) {
    auto data = testdata::LinearRegression(40, 2, 5.0, 0.3);
    auto other = testdata::LinearRegression(59, 2, 5.0, 0.0, 99);
    std::vector<ZanCommon::Record> probRecords = testdata::ShiftTargets(other.records, 3.0);
    probRecords.push_back(testdata::ShiftTargets(std::vector<ZanCommon::Record>{other.records[0]}, 500.0)[0]);

    SVMSettings s = RegressionSettings(SVMConst::Linear, 10.0);
    RegressionHarness separate(s, data, &probRecords);
    ASSERT_TRUE(separate.probabilityReadStatus.IsOK());
    ASSERT_EQ(separate.probability->GetNumOfRows(), 60u);
    RegressionHarness same(s, data);
    ASSERT_TRUE(separate.regressor->Train().IsOK());
    ASSERT_TRUE(same.regressor->Train().IsOK());

    const SVMModelInfo* a = separate.regressor->GetModelInfo();
    const SVMModelInfo* b = same.regressor->GetModelInfo();
    ASSERT_EQ(a->GetNumOfSupportVectors(), b->GetNumOfSupportVectors());
    EXPECT_EQ(a->GetBias(0u), b->GetBias(0u));
    for (unsigned k = 0; k < a->GetNumOfSupportVectors(); ++k) {
        EXPECT_EQ(a->GetSupportVector(k)->record, b->GetSupportVector(k)->record);
        EXPECT_EQ(a->GetSupportVector(k)->coefficients, b->GetSupportVector(k)->coefficients);
    }

    std::vector<double> errors = Errors(separate, *separate.probability);
    EXPECT_GT(*std::max_element(errors.begin(), errors.end()), 400.0);  // the outlier is there ...
    const double expected = TrimmedMae(errors);
    EXPECT_NEAR(a->GetStdDev(), expected, 1e-12 * expected);
    EXPECT_NEAR(a->GetStdDev(), 3.0, 0.5);  // ... and trimmed
    EXPECT_NEAR(b->GetStdDev(), TrimmedMae(Errors(same, *same.training)), 1e-12);
}

// A probability set without rows: 150006, the model store stays with a zero
// standard deviation, and scoring reports the failure without writing.
TEST(SVMEpsRegressor, NoProbabilityRowsFailsTheBuildButKeepsTheModel) {
    auto data = testdata::LinearRegression(20, 2, 1.0, 0.3);
    const std::vector<ZanCommon::Record> none;
    RegressionHarness h(RegressionSettings(SVMConst::Linear, 10.0), data, &none);
    ASSERT_EQ(h.probability->GetNumOfRows(), 0u);
    ZanSvm::ZanStatus st = h.regressor->Train();
    EXPECT_EQ(st, ZanSvm::ZanStatus(Code::AllOutliers, false));
    ASSERT_NE(h.regressor->GetModelInfo(), nullptr);
    EXPECT_EQ(h.regressor->GetModelInfo()->GetStdDev(), 0.0);
    EXPECT_EQ(h.regressor->GetErrorScale(), 0.0);

    SVMOutput out = MarkedOutput();
    EXPECT_EQ(h.regressor->Score(*h.training->GetRow(0), &out), st);
    ExpectOutputUntouched(out);
}

TEST(SVMEpsRegressor, CancelledSolveBuildsNoModel) {
    auto data = testdata::LinearRegression(20, 2, 1.0, 0.3);
    RegressionHarness h(RegressionSettings(SVMConst::RBF), data);
    PollCountCancel cancel(1);
    h.settings.SetCancelPointer(&cancel);
    ZanSvm::ZanStatus st = h.regressor->Train();
    EXPECT_EQ(st, ZanSvm::ZanStatus(Code::Cancelled, false));
    EXPECT_EQ(h.regressor->GetModelInfo(), nullptr);
    std::ostringstream dump;
    h.regressor->Display(dump);
    EXPECT_EQ(Lines(dump.str()).size(), 2u);
    SVMOutput out = MarkedOutput();
    EXPECT_EQ(h.regressor->Score(*h.training->GetRow(0), &out), st);
    ExpectOutputUntouched(out);
}

TEST(SVMEpsRegressor, DisplayWrapsTheModelDump) {
    auto data = testdata::LinearRegression(15, 2, 1.0, 0.3);
    RegressionHarness h(RegressionSettings(SVMConst::Linear, 10.0), data);
    SVMBasicModeler* modeler = h.regressor.get();
    ASSERT_TRUE(modeler->Train().IsOK());
    std::ostringstream model, dump;
    modeler->GetModelInfo()->Display(model);
    modeler->Display(dump);
    EXPECT_EQ(dump.str(), "Start of SVMEpsRegressor display\n" + model.str() + "End of SVMEpsRegressor display\n");
    EXPECT_EQ(Lines(dump.str())[1], "");  // the model dump's own empty first line
    EXPECT_TRUE(modeler->GetWarnings().empty());
    EXPECT_EQ(h.regressor->GetReservedValue(), 0.0);
}

// Before any estimate the error scale reads 0.0.
TEST(SVMEpsRegressor, FreshRegressorState) {
    auto data = testdata::LinearRegression(5, 1, 0.0);
    RegressionHarness h(RegressionSettings(SVMConst::Linear), data);
    EXPECT_EQ(h.regressor->GetErrorScale(), 0.0);
    EXPECT_EQ(h.regressor->GetReservedValue(), 0.0);
    EXPECT_EQ(h.regressor->GetModelInfo(), nullptr);
    EXPECT_TRUE(h.regressor->GetStatus().IsOK());
    SVMOutput out = MarkedOutput();
    EXPECT_EQ(h.regressor->Score(*h.training->GetRow(0), &out).GetErrorCode(), Code::NoModel);
    ExpectOutputUntouched(out);
}

TEST(SVMEpsRegressor, SimdKernelsTrainAndPredictAsTheSparseMerge) {
    // A noisy target gives well over a block of 64 support vectors; the
    // error scale comes from separate records.
    const auto data = testdata::LinearRegression(160, 4, 2.0, 1.0, 31);
    const auto other = testdata::LinearRegression(60, 4, 2.0, 1.0, 32);
    struct Case {
        const char* name;
        SVMConst::KernelFunctionType type;
        double tolerance;  // of the error scale and the predictions; 0: bit for bit
    };
    const Case cases[] = {
        {"linear", SVMConst::Linear, 0.0},
        {"polynomial", SVMConst::Polynomial, 0.0},
        {"sigmoid", SVMConst::Sigmoid, 0.0},
        {"rbf", SVMConst::RBF, 1e-12},
    };
    for (const Case& c : cases) {
        SVMSettings settings = RegressionSettings(c.type, 1.0, 0.1);
        settings.SetGamma(0.2);
        settings.SetAppendProbability(true);
        std::unique_ptr<RegressionHarness> plain;
        {
            testdata::PlainKernels off;
            plain = std::make_unique<RegressionHarness>(settings, data, &other.records);
            ASSERT_TRUE(plain->regressor->Train().IsOK()) << c.name;
        }
        RegressionHarness fast(settings, data, &other.records);
        ASSERT_TRUE(fast.kernel->UsedDenseBlocks());
        ASSERT_TRUE(fast.regressor->Train().IsOK()) << c.name;
        ASSERT_GT(fast.regressor->GetModelInfo()->GetNumOfSupportVectors(), 64u) << c.name;
        testdata::ExpectSameModel(*fast.regressor->GetModelInfo(), *plain->regressor->GetModelInfo(), c.tolerance,
                                  c.name);
        for (const auto& record : other.records) {
            testdata::ExpectClose(fast.regressor->Predict(fast.Row(record)), plain->regressor->Predict(plain->Row(record)),
                                  c.tolerance, c.name);
        }
    }
}
