// Class weights: the pairs' bounds C w_i and C w_j against LIBSVM's -w as a
// black box, the balanced weights, and weights of 1 changing nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/SVMDataSet.h"
#include "driver/ClassWeightsPeer.h"
#include "driver/SVMExtras.h"
#include "interface/StatusCodes.h"
#include "model/SVMModelInfo.h"
#include "support/AlgorithmFixture.h"
#include "support/ClassifierFixture.h"
#include "support/RegressionData.h"

namespace Code = ZanSvm::StatusCode;
using testdata::AlgorithmRun;
using ZanSvm::ZanStatus;

namespace {

ZanStatus Err(long code) { return ZanStatus(code, false); }

// Column 0 of each peer row is the class number, followed by two predictors. The tests below index
// weights, counts and support vectors by class number and by row position, so the rows have to
// stay in the order of the peer's table.
testdata::DataSet PeerData() {
    std::vector<std::vector<double>> rows;
    for (const auto& r : peer::kRows) rows.push_back({r[0], r[1], r[2]});
    return testdata::FromRecords(3, rows);
}

std::string Exported(ISVMAlgorithm& algorithm) {
    std::ostringstream out;
    EXPECT_FALSE(algorithm.ExportPMML(out, nullptr).IsError());
    return out.str();
}

std::string Dumped(ISVMAlgorithm& algorithm) {
    std::ostringstream out;
    algorithm.Display(out);
    return out.str();
}

}  // namespace

TEST(ClassWeights, BalancedWeightsAreNOverKTimesTheClassCount) {
    // With N = 53 and k = 3 the first weight is 53 / (3 * 36) = 0.4907, the second 53 / 36 =
    // 1.4722 and the third 53 / 15 = 3.5333: the rarer the class, the larger its weight.
    EXPECT_EQ(BalancedClassWeights({36, 12, 5}),
              (std::vector<double>{0.49074074074074076, 1.4722222222222223, 3.5333333333333332}));
    // An empty class still counts in k, so the others get 8 / (3 * 4), but its own weight is 1
    // since the formula would divide by zero.
    EXPECT_EQ(BalancedClassWeights({4, 0, 4}), (std::vector<double>{8.0 / 12.0, 1.0, 8.0 / 12.0}));
    EXPECT_EQ(BalancedClassWeights({3, 1}), (std::vector<double>{4.0 / 6.0, 2.0}));
    EXPECT_TRUE(BalancedClassWeights({}).empty());
}

// The same support vectors pair by pair, the same coefficients y alpha and
// biases, and so the same decision values on every row, as the peer's model.
TEST(ClassWeights, PairsMatchThePeersWeightedModel) {
    const testdata::DataSet ds = PeerData();
    SVMSettings settings = testdata::ClassifierSettings(false);
    settings.SetGamma(4.0);
    settings.SetC(2.0);
    // The stopping tolerance is far below the 1e-5 allowed in the comparisons, so that a
    // difference does not come from where the solver happened to stop.
    settings.SetTolerance(1e-8);
    settings.SetShrinking(false);
    // Scaling would change the distances between rows, and gamma 4 would then describe another
    // kernel than the one recomputed by hand below.
    settings.SetVarScaling(false);
    AlgorithmRun run(ds, settings);
    SVMBuildExtras extras;
    std::vector<std::size_t> counts(3, 0);
    for (const auto& r : peer::kRows) ++counts[static_cast<std::size_t>(r[0])];
    extras.classWeights = BalancedClassWeights(counts);
    ASSERT_TRUE(SetBuildExtras(*run.algorithm, extras).IsOK());
    ASSERT_TRUE(run.Build(ds.records).IsOK());

    SVMModelInfo* model = run.Concrete().GetModeler()->GetModelInfo();
    // (row, pair position) -> y alpha, ours and the peer's.
    std::map<std::pair<unsigned, unsigned>, double> ours;
    std::map<std::pair<unsigned, unsigned>, double> theirs;
    for (unsigned s = 0; s < model->GetNumOfSupportVectors(); ++s) {
        const supportVector* sv = model->GetSupportVector(s);
        for (const auto& e : sv->coefficients) {
            // Each coefficient is keyed by the opposing class, and its sign comes from the class
            // order: the lower class of a pair has y = +1. A class 2 vector against class 0 goes
            // to pair (0, 2) with its value negated.
            const unsigned lo = std::min(sv->target, e.first);
            const unsigned hi = std::max(sv->target, e.first);
            ours[{sv->record, SVMModelInfo::PairPosition(lo, hi, 3)}] = sv->target < e.first ? e.second : -e.second;
        }
    }
    for (const auto& sv : peer::kPeerSupport) {
        const unsigned c = static_cast<unsigned>(peer::kRows[sv.row][0]);
        for (unsigned r = 0; r < 2; ++r) {
            if (sv.coef[r] == 0.0) continue;
            // The two columns skip the row's own class. For c = 1, column 0 stands for class 0 and
            // column 1 for class 2.
            const unsigned o = r < c ? r : r + 1;
            theirs[{static_cast<unsigned>(sv.row), SVMModelInfo::PairPosition(std::min(c, o), std::max(c, o), 3)}] =
                sv.coef[r];
        }
    }
    // Equal sizes, together with finding each peer key in ours, mean that the two sets of keys are
    // the same.
    ASSERT_EQ(ours.size(), theirs.size());
    for (const auto& [key, value] : theirs) {
        ASSERT_EQ(ours.count(key), 1u) << "row " << key.first << " pair " << key.second;
        // The peer writes its coefficients rounded to float precision.
        EXPECT_NEAR(ours[key], value, 1e-5) << "row " << key.first << " pair " << key.second;
    }
    // LIBSVM subtracts rho from the kernel sum while the model adds its bias, hence the opposite
    // sign.
    for (unsigned p = 0; p < 3; ++p) EXPECT_NEAR(model->GetBias(p), -peer::kPeerRho[p], 1e-5);

    SVMDecisionScorer scorer(*run.algorithm);
    // Records and training rows are addressed with the same index here, which holds only while the
    // build keeps each record in its place.
    const SVMDataSet& rows = run.Concrete().GetTrainingSet();
    for (std::size_t q = 0; q < ds.records.size(); ++q) {
        double values[3];
        ASSERT_TRUE(scorer.Decide(ds.records[q], values, nullptr, nullptr).IsOK());
        // Each pair's value is rebuilt as -rho plus the sum of y alpha exp(-4 d2), where 4 has to
        // equal the gamma set above.
        double peerValues[3] = {-peer::kPeerRho[0], -peer::kPeerRho[1], -peer::kPeerRho[2]};
        for (const auto& [key, value] : theirs) {
            const SVMDataRow* x = rows.GetRow(q);
            const SVMDataRow* s = rows.GetRow(key.first);
            double d2 = 0.0;
            for (int f = 0; f < 2; ++f) d2 += (x->values[f] - s->values[f]) * (x->values[f] - s->values[f]);
            peerValues[key.second] += value * std::exp(-4.0 * d2);
        }
        for (unsigned p = 0; p < 3; ++p) EXPECT_NEAR(values[p], peerValues[p], 1e-5) << "row " << q;
    }
}

// Weights of 1, given or not, train bit for bit the model the settings alone
// train: same dump, same document, same probabilities.
TEST(ClassWeights, WeightsOfOneChangeNothing) {
    const testdata::DataSet ds = testdata::Blobs(3, 12, 2, 2.0, 0.8, 31);
    AlgorithmRun plain(ds, testdata::ClassifierSettings());
    AlgorithmRun ones(ds, testdata::ClassifierSettings());
    SVMBuildExtras extras;
    extras.classWeights = {1.0, 1.0, 1.0};
    ASSERT_TRUE(SetBuildExtras(*ones.algorithm, extras).IsOK());
    ASSERT_TRUE(plain.Build(ds.records).IsOK());
    ASSERT_TRUE(ones.Build(ds.records).IsOK());
    EXPECT_EQ(Dumped(*plain.algorithm), Dumped(*ones.algorithm));
    EXPECT_EQ(Exported(*plain.algorithm), Exported(*ones.algorithm));
    for (const auto& record : ds.records) {
        SVMOutput a(3);
        SVMOutput b(3);
        ASSERT_TRUE(plain.algorithm->Score(record, &a).IsOK());
        ASSERT_TRUE(ones.algorithm->Score(record, &b).IsOK());
        // Exact equality is possible because C * 1.0 is C in floating point, so the bounds do not
        // move by even the last bit.
        EXPECT_EQ(a.GetOutProbabilities(), b.GetOutProbabilities());
    }
}

// A heavier class takes more of the overlap: its recall cannot fall.
TEST(ClassWeights, AHeavierClassWinsMoreOfTheOverlap) {
    const testdata::DataSet ds = PeerData();
    SVMSettings settings = testdata::ClassifierSettings(false);
    settings.SetGamma(4.0);
    // Each call trains a fresh object, as extras cannot be set after a build. The result is a
    // count of class 2 records rather than a ratio; both calls score the same records, so the
    // counts compare like recalls.
    auto recallOf2 = [&](const std::vector<double>& weights) {
        AlgorithmRun run(ds, settings);
        SVMBuildExtras extras;
        extras.classWeights = weights;
        EXPECT_TRUE(SetBuildExtras(*run.algorithm, extras).IsOK());
        EXPECT_TRUE(run.Build(ds.records).IsOK());
        SVMDecisionScorer scorer(*run.algorithm);
        int hits = 0;
        for (const auto& r : ds.records) {
            int winner = -1;
            EXPECT_TRUE(scorer.Decide(r, nullptr, nullptr, &winner).IsOK());
            if (r[0] == 2.0 && winner == 2) ++hits;
        }
        return hits;
    };
    EXPECT_LT(recallOf2({1.0, 1.0, 1.0}), recallOf2({1.0, 1.0, 20.0}));
}

TEST(ClassWeights, UnusableExtrasAreRefusedAndChangeNothing) {
    const testdata::DataSet ds = testdata::Blobs(3, 6, 2, 4.0, 0.4);
    AlgorithmRun run(ds, testdata::ClassifierSettings(false));
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> badWeights = {{1.0, 1.0}, {1.0, 1.0, 1.0, 1.0}, {1.0, 0.0, 1.0},
                                                         {1.0, -2.0, 1.0}, {1.0, nan, 1.0}, {1.0, inf, 1.0}};
    for (const auto& w : badWeights) {
        SVMBuildExtras extras;
        extras.classWeights = w;
        EXPECT_EQ(SetBuildExtras(*run.algorithm, extras), Err(Code::UnusableSettings));
    }
    // One fold would leave no records to train on for the fold held out, and a negative count has
    // no meaning.
    for (const int folds : {1, -1}) {
        SVMBuildExtras extras;
        extras.calibrationFolds = folds;
        EXPECT_EQ(SetBuildExtras(*run.algorithm, extras), Err(Code::UnusableSettings));
    }
    // The refusals left the defaults: the build trains as without extras.
    AlgorithmRun plain(ds, testdata::ClassifierSettings(false));
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    ASSERT_TRUE(plain.Build(ds.records).IsOK());
    // The same object took the eight refusals above, so a value left behind by one of them would
    // show as a different dump.
    EXPECT_EQ(Dumped(*run.algorithm), Dumped(*plain.algorithm));
    EXPECT_EQ(SetBuildExtras(*run.algorithm, SVMBuildExtras()), Err(Code::BuildRepeated));

    // Weights are for classes: a regressor refuses them.
    const testdata::DataSet reg = testdata::LinearRegression(20, 2, 1.0);
    AlgorithmRun regressor(reg, testdata::RegressionSettings(SVMConst::RBF));
    SVMBuildExtras extras;
    extras.classWeights = {1.0};
    EXPECT_EQ(SetBuildExtras(*regressor.algorithm, extras), Err(Code::UnusableSettings));
    // Settings changed after the extras were set: the build refuses them.
    AlgorithmRun changed(ds, testdata::ClassifierSettings(false));
    // Three weights fit the three classes, so they are accepted here; Build checks them again
    // against the settings as they then stand.
    extras.classWeights = {1.0, 2.0, 1.0};
    ASSERT_TRUE(SetBuildExtras(*changed.algorithm, extras).IsOK());
    changed.algorithm->GetSettings().SetModelType(SVMConst::EpsilonSVR);
    EXPECT_EQ(changed.Build(ds.records), Err(Code::UnusableSettings));
}
