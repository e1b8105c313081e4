// Calibration by cross-validation: the folds, the sigmoids and the error
// scale fitted to out-of-fold values against separate builds on each fold's
// complement, the final model unchanged, and the coverage it buys.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "classifier/SVMSigmoidFit.h"
#include "data/SVMFolds.h"
#include "driver/SVMExtras.h"
#include "interface/StatusCodes.h"
#include "model/SVMModelInfo.h"
#include "regressor/SVMEpsRegressor.h"
#include "support/AlgorithmFixture.h"
#include "support/ClassifierFixture.h"
#include "support/RegressionData.h"

using testdata::AlgorithmRun;
using ZanSvm::ZanStatus;

namespace {

// The support vectors (record, target, coefficients) and biases of a model.
std::string ModelOf(ISVMAlgorithm& algorithm) {
    // The cast to a reference throws std::bad_cast if the algorithm is of another type, so a wrong
    // argument fails the test instead of giving a null pointer.
    const SVMModelInfo* model = dynamic_cast<SVMAlgorithm&>(algorithm).GetModeler()->GetModelInfo();
    std::ostringstream out;
    // Seventeen significant digits are enough to tell any two different doubles apart, so equal
    // text means equal numbers and the callers can compare whole models as strings.
    out.precision(17);
    for (unsigned s = 0; s < model->GetNumOfSupportVectors(); ++s) {
        const supportVector* sv = model->GetSupportVector(s);
        out << sv->record << ' ' << sv->target;
        for (const auto& e : sv->coefficients) out << ' ' << e.first << ':' << e.second;
        out << '\n';
    }
    const unsigned K = model->GetNumOfClass();
    // A classifier has one bias for each pair of classes, 3 for K = 3. A regressor reports fewer
    // than two classes and has a single bias.
    const unsigned pairs = K >= 2 ? SVMModelInfo::NumOfPairs(K) : 1u;
    for (unsigned p = 0; p < pairs; ++p) out << model->GetBias(p) << '\n';
    return out.str();
}

std::vector<ZanCommon::Record> Pick(const std::vector<ZanCommon::Record>& records, const std::vector<int>& fold, int f,
                                    bool inFold) {
    std::vector<ZanCommon::Record> out;
    for (std::size_t r = 0; r < records.size(); ++r) {
        // With inFold true this keeps the fold's own records, with false the records of the other
        // folds. Their order is kept either way, so a build on the result sees the rows as the
        // full data has them.
        if ((fold[r] == f) == inFold) out.push_back(records[r]);
    }
    return out;
}

}  // namespace

// The same seed gives the same folds everywhere (the generator is the
// library's own); each fold holds n/k rows and n_g/k of each group, up to one.
TEST(CalibrationFolds, SeededStratifiedAndFixed) {
    // Ten rows in three folds split 4, 3 and 3. The exact list is pinned because a change in the
    // generator or the dealing would silently change the calibration that a given seed yields.
    EXPECT_EQ(AssignFolds({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, 1), (std::vector<int>{0, 0, 1, 2, 0, 0, 1, 2, 2, 1}));
    // A row with group -1 takes no part and gets fold -1. The other five rows split 3 and 2, with
    // group 1 giving two rows to fold 0 and one to fold 1.
    EXPECT_EQ(AssignFolds({1, 0, -1, 1, 0, 1}, 2, 7), (std::vector<int>{0, 0, -1, 0, 1, 1}));
    SVMFoldRandom random(42);
    EXPECT_EQ(random.Next(), 13679457532755275413ull);
    struct Case {
        std::vector<int> sizes;
        int folds;
    };
    // The cases include groups smaller than the number of folds (3 and 1 rows in 4 folds) and an
    // empty group in the middle.
    for (const Case& c : std::vector<Case>{{{36, 12, 5}, 5}, {{100}, 10}, {{3, 3, 3, 1}, 4}, {{7, 0, 9}, 3}}) {
        std::vector<long long> group;
        for (std::size_t g = 0; g < c.sizes.size(); ++g)
            group.insert(group.end(), c.sizes[g], static_cast<long long>(g));
        // Interleave, as data usually comes.
        for (std::size_t t = 0; t + 1 < group.size(); t += 2) std::swap(group[t], group[group.size() - 1 - t]);
        const std::vector<int> fold = AssignFolds(group, c.folds, 99);
        EXPECT_EQ(fold, AssignFolds(group, c.folds, 99));
        // A neighbouring seed must deal the rows differently, or the seed would have no effect.
        EXPECT_NE(fold, AssignFolds(group, c.folds, 100));
        std::vector<int> total(c.folds, 0);
        std::vector<std::vector<int>> per(c.sizes.size(), std::vector<int>(c.folds, 0));
        for (std::size_t r = 0; r < group.size(); ++r) {
            ASSERT_GE(fold[r], 0);
            ASSERT_LT(fold[r], c.folds);
            ++total[fold[r]];
            ++per[group[r]][fold[r]];
        }
        const double n = static_cast<double>(group.size());
        // For the first case n is 53, and 53 / 5 = 10.6 leaves 10 or 11 as the allowed fold sizes.
        for (int f = 0; f < c.folds; ++f) EXPECT_LE(std::fabs(total[f] - n / c.folds), 1.0);
        for (std::size_t g = 0; g < c.sizes.size(); ++g) {
            // The same bound holds within a group: 12 rows in 5 folds is 2.4, so a fold may hold 2
            // or 3 of them.
            for (int f = 0; f < c.folds; ++f) EXPECT_LE(std::fabs(per[g][f] - double(c.sizes[g]) / c.folds), 1.0);
        }
    }
}

// Each pair's sigmoid is the fit to the decision values that separate
// builds on the other folds' records give the fold's records; the model is
// the one trained on every row.
TEST(CalibrationFolds, ClassifierSigmoidsFitOutOfFoldValuesOfSeparateBuilds) {
    const int K = 3;
    const int k = 4;
    const testdata::DataSet ds = testdata::Blobs(K, 20, 2, 1.5, 0.8, 41);
    SVMBuildExtras extras;
    extras.calibrationFolds = k;
    extras.calibrationSeed = 5;
    // Uneven weights make the test notice if the builds on the folds forget them.
    extras.classWeights = {1.0, 2.0, 0.5};
    AlgorithmRun calibrated(ds, testdata::ClassifierSettings());
    ASSERT_TRUE(SetBuildExtras(*calibrated.algorithm, extras).IsOK());
    ASSERT_TRUE(calibrated.Build(ds.records).IsOK());
    // This twin differs in the fold count alone, where 0 means that the sigmoids are fitted to the
    // training rows themselves.
    AlgorithmRun inSample(ds, testdata::ClassifierSettings());
    SVMBuildExtras inSampleExtras = extras;
    inSampleExtras.calibrationFolds = 0;
    ASSERT_TRUE(SetBuildExtras(*inSample.algorithm, inSampleExtras).IsOK());
    ASSERT_TRUE(inSample.Build(ds.records).IsOK());
    // Cross-validation may change the sigmoids but not the support vectors or biases, so both
    // models must print the same text.
    EXPECT_EQ(ModelOf(*calibrated.algorithm), ModelOf(*inSample.algorithm));

    std::vector<long long> group;
    for (const auto& r : ds.records) group.push_back(static_cast<long long>(r[0]));
    // The class serves as the group, and the seed is the calibrated build's, so this yields the
    // folds that build used.
    const std::vector<int> fold = AssignFolds(group, k, extras.calibrationSeed);
    // Out-of-fold values per pair, in record order.
    std::vector<std::vector<double>> values(3);
    std::vector<std::vector<double>> labels(3);
    std::vector<std::vector<double>> byRecord(ds.records.size(), std::vector<double>(3));
    for (int f = 0; f < k; ++f) {
        // Decision values are all that is needed from these builds, so the probability fit is
        // turned off.
        AlgorithmRun separate(ds, testdata::ClassifierSettings(false));
        SVMBuildExtras weights;
        // The weights have to match those of the calibrated build, or the separate models would
        // give other decision values.
        weights.classWeights = extras.classWeights;
        ASSERT_TRUE(SetBuildExtras(*separate.algorithm, weights).IsOK());
        ASSERT_TRUE(separate.Build(Pick(ds.records, fold, f, false)).IsOK());
        SVMDecisionScorer scorer(*separate.algorithm);
        for (std::size_t r = 0; r < ds.records.size(); ++r) {
            // Each record is scored by the one model that did not train on it, so its row in
            // byRecord is filled once.
            if (fold[r] != f) continue;
            ASSERT_TRUE(scorer.Decide(ds.records[r], byRecord[r].data(), nullptr, nullptr).IsOK());
        }
    }
    for (std::size_t r = 0; r < ds.records.size(); ++r) {
        const unsigned c = static_cast<unsigned>(ds.records[r][0]);
        for (unsigned o = 0; o < K; ++o) {
            if (o == c) continue;
            // PairPosition is given the lower class first, hence the min and max. A record of
            // class 1 takes part in (0,1) and (1,2) and is left out of (0,2).
            const unsigned p = SVMModelInfo::PairPosition(std::min(c, o), std::max(c, o), K);
            values[p].push_back(byRecord[r][p]);
            // The lower class of a pair is the positive side: a class 1 record counts as -1
            // against class 0 and as 1 against class 2.
            labels[p].push_back(c < o ? 1.0 : -1.0);
        }
    }
    const SVMModelInfo* model = calibrated.Concrete().GetModeler()->GetModelInfo();
    const SVMModelInfo* plain = inSample.Concrete().GetModeler()->GetModelInfo();
    for (unsigned p = 0; p < 3; ++p) {
        double a = 0.0;
        double b = 0.0;
        SVMSigmoidFit fit(nullptr);
        ASSERT_TRUE(fit.Fit(values[p].data(), labels[p].data(), static_cast<unsigned>(values[p].size()), a, b).IsOK());
        EXPECT_NEAR(model->GetParamA(p), a, 1e-9 * std::fabs(a));
        // The offset may lie close to 0, where a purely relative tolerance would shrink to
        // nothing, so a small absolute part is added.
        EXPECT_NEAR(model->GetParamB(p), b, 1e-9 * std::fabs(b) + 1e-12);
        // If the fold setting were ignored, both runs would fit the same values and give equal
        // slopes.
        EXPECT_NE(model->GetParamA(p), plain->GetParamA(p));
    }
}

// The error scale is the trimmed mean absolute out-of-fold residual of
// separate builds on the other folds.
TEST(CalibrationFolds, RegressorErrorScaleFitsOutOfFoldResiduals) {
    const int k = 3;
    const testdata::DataSet ds = testdata::LinearRegression(45, 2, 1.0, 0.8, 13);
    SVMSettings settings = testdata::RegressionSettings(SVMConst::RBF, 50.0, 0.1);
    settings.SetGamma(2.0);
    // This makes the regressor fit an error scale; the separate builds below turn it off because
    // they only supply predictions.
    settings.SetAppendProbability(true);
    SVMBuildExtras extras;
    extras.calibrationFolds = k;
    extras.calibrationSeed = 3;
    AlgorithmRun calibrated(ds, settings);
    ASSERT_TRUE(SetBuildExtras(*calibrated.algorithm, extras).IsOK());
    ASSERT_TRUE(calibrated.Build(ds.records).IsOK());
    AlgorithmRun inSample(ds, settings);
    ASSERT_TRUE(inSample.Build(ds.records).IsOK());
    EXPECT_EQ(ModelOf(*calibrated.algorithm), ModelOf(*inSample.algorithm));

    // Regression has no classes to balance, so all rows share group 0 and the 45 records are
    // simply dealt into 3 folds.
    const std::vector<int> fold = AssignFolds(std::vector<long long>(ds.records.size(), 0), k, extras.calibrationSeed);
    std::vector<double> errors(ds.records.size());
    SVMSettings plainSettings = settings;
    plainSettings.SetAppendProbability(false);
    for (int f = 0; f < k; ++f) {
        AlgorithmRun separate(ds, plainSettings);
        ASSERT_TRUE(separate.Build(Pick(ds.records, fold, f, false)).IsOK());
        SVMDecisionScorer scorer(*separate.algorithm);
        for (std::size_t r = 0; r < ds.records.size(); ++r) {
            if (fold[r] != f) continue;
            double value = 0.0;
            ASSERT_TRUE(scorer.Predict(ds.records[r], &value).IsOK());
            // Fields are indexed by record and not appended, so the errors stay in record order
            // although they arrive fold by fold.
            errors[r] = std::fabs(value - ds.records[r][0]);
        }
    }
    const double scale = calibrated.Concrete().GetModeler()->GetModelInfo()->GetStdDev();
    EXPECT_NEAR(scale, testdata::TrimmedMae(errors), 1e-9 * scale);
    // A model lies closer to the rows it was trained on than to rows it has not seen, so the
    // out-of-fold scale has to be the larger one.
    EXPECT_GT(scale, inSample.Concrete().GetModeler()->GetModelInfo()->GetStdDev());
}

// An over-fitted regressor on the diabetes data: the in-sample error scale
// makes the 95 % interval hold almost no held-out target, the out-of-fold
// one close to 95 % of them.
TEST(CalibrationFolds, OutOfFoldIntervalsCoverHeldOutTargets) {
    std::ifstream in(std::string(ZANSVM_SOURCE_DIR) + "/examples/diabetes.csv");
    ASSERT_TRUE(in.good());
    std::string line;
    // The first line holds the column names and would make stod throw.
    std::getline(in, line);
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line)) {
        std::vector<double> v;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) v.push_back(std::stod(cell));
        // Target first, then the ten predictors.
        v.insert(v.begin(), v.back());
        // The target was the last column and now stands in front, so its old copy is dropped:
        // eleven values in, eleven out.
        v.pop_back();
        rows.push_back(v);
    }
    // A shortened or changed file would shift the coverage figures below, so the row count is
    // checked first.
    ASSERT_EQ(rows.size(), 442u);
    for (const int offset : {0, 1}) {
        testdata::DataSet train;
        std::vector<ZanCommon::Record> heldOut;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // Every fourth row is held out, starting at row 0 or row 1. Either way that gives 111
            // held-out rows and 331 for training.
            if (r % 4 == static_cast<std::size_t>(offset)) {
                heldOut.emplace_back(rows[r]);
            } else {
                train.records.emplace_back(rows[r]);
            }
        }
        // The ranges of every record, as a host's variable list gives them.
        std::vector<ZanCommon::Record> all = train.records;
        // The held-out rows count towards the ranges but stay out of train.records, so the model
        // does not learn from them.
        all.insert(all.end(), heldOut.begin(), heldOut.end());
        double tmin = 1e300;
        double tmax = -1e300;
        for (const auto& r : all) {
            tmin = std::min(tmin, r[0]);
            tmax = std::max(tmax, r[0]);
        }
        train.varList = testdata::RegressionList(all, 10, tmin, tmax);
        SVMSettings settings = testdata::RegressionSettings(SVMConst::RBF, 1024.0, 0.1);
        settings.SetGamma(6.4);
        settings.SetAppendProbability(true);
        // The lambda returns a double, which rules out the ASSERT_ macros; the EXPECT_ ones record
        // a failure and carry on.
        auto coverage = [&](int folds) {
            AlgorithmRun run(train, settings);
            SVMBuildExtras extras;
            extras.calibrationFolds = folds;
            EXPECT_TRUE(SetBuildExtras(*run.algorithm, extras).IsOK());
            EXPECT_TRUE(run.Build(train.records).IsOK());
            int inside = 0;
            for (const auto& r : heldOut) {
                SVMOutput out;
                EXPECT_TRUE(run.algorithm->Score(r, &out).IsOK());
                double lo = 0.0;
                double hi = 0.0;
                out.GetCI(lo, hi);
                // Both ends of the interval count as inside.
                if (lo <= r[0] && r[0] <= hi) ++inside;
            }
            return static_cast<double>(inside) / static_cast<double>(heldOut.size());
        };
        const double inSample = coverage(0);
        const double outOfFold = coverage(5);
        // Of 111 targets, this allows at most 11 inside the interval.
        EXPECT_LT(inSample, 0.1) << "split " << offset;
        // Together the two bounds ask for 100 to 109 of the 111 targets. The upper one matters
        // too, as an interval that is far too wide would cover them all.
        EXPECT_GE(outOfFold, 0.90) << "split " << offset;
        EXPECT_LE(outOfFold, 0.99) << "split " << offset;
    }
}

// A class with fewer records than folds leaves some folds' pairs without a
// class: those pairs have no support vector and give 0, and the build
// still calibrates every pair.
TEST(CalibrationFolds, AClassSmallerThanTheFoldsStillCalibrates) {
    // Classes 0 and 1 have five records each and class 2 has one, so the model built without that
    // record's fold sees no class 2 at all.
    const testdata::DataSet ds = testdata::FromRecords(
        3, {{0, 0.0, 0.1}, {1, 1.0, 0.9}, {0, 0.2, 0.0}, {1, 0.8, 1.1}, {0, 0.1, 0.3}, {1, 1.2, 1.0}, {2, 2.0, 0.0},
            {0, 0.3, 0.2}, {1, 0.9, 0.8}, {0, 0.4, 0.1}, {1, 1.1, 1.2}});
    // The last count equals the number of records, the finest split that still has a row for each
    // fold.
    for (const int folds : {2, 5, 11}) {
        AlgorithmRun run(ds, testdata::ClassifierSettings());
        SVMBuildExtras extras;
        extras.calibrationFolds = folds;
        ASSERT_TRUE(SetBuildExtras(*run.algorithm, extras).IsOK());
        // IsError lets a warning pass, so the test demands that the build does not fail, not that
        // it is silent.
        EXPECT_FALSE(run.Build(ds.records).IsError()) << folds;
        SVMOutput out(3);
        // Scoring couples the probabilities of all three pairs, including the two that involve the
        // single class 2 record.
        EXPECT_TRUE(run.algorithm->Score(ds.records[0], &out).IsOK()) << folds;
    }
}
