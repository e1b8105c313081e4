// Decision values, votes and regression values of built models through the
// decision scorer, against the model store's own decision function and Score.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "classifier/SVMCClassifier.h"
#include "classifier/SVMVoting.h"
#include "data/SVMDataRow.h"
#include "driver/SVMExtras.h"
#include "interface/StatusCodes.h"
#include "regressor/SVMEpsRegressor.h"
#include "support/AlgorithmFixture.h"
#include "support/ClassifierFixture.h"
#include "support/RegressionData.h"

namespace Code = ZanSvm::StatusCode;
using testdata::AlgorithmRun;
using ZanSvm::ZanStatus;

namespace {

ZanStatus Err(long code) { return ZanStatus(code, false); }

}  // namespace

// With and without probabilities: each pair value is f_ij of the model store
// (kernel by kernel, DecisionValue), the votes add up to the pairs and
// separable blobs win their own class.
TEST(DecisionScorer, PairValuesAreTheDecisionFunctionAndVotesPickTheClass) {
    for (const bool probability : {true, false}) {
        // Four classes give 4 * 3 / 2 = 6 pairs, the size of the values buffer and the total of
        // the votes below.
        const int K = 4;
        const testdata::DataSet ds = testdata::Blobs(K, 12, 3, 4.0, 0.5, 23);
        AlgorithmRun run(ds, testdata::ClassifierSettings(probability));
        ASSERT_TRUE(run.Build(ds.records).IsOK());
        SVMDecisionScorer scorer(*run.algorithm);
        ASSERT_TRUE(scorer.GetStatus().IsOK());
        EXPECT_TRUE(scorer.IsClassifier());
        EXPECT_EQ(scorer.GetNumClasses(), K);
        EXPECT_EQ(scorer.GetNumPairs(), K * (K - 1) / 2);
        // The cast is to a reference, so a modeler of another type throws and fails the test
        // instead of yielding a null pointer.
        const auto& classifier = dynamic_cast<const SVMCClassifier&>(*run.Concrete().GetModeler());
        for (const auto& record : ds.records) {
            std::vector<double> values(6);
            std::vector<int> votes(K);
            int winner = -1;
            ASSERT_TRUE(scorer.Decide(record, values.data(), votes.data(), &winner).IsOK());
            SVMDataRow row;
            ASSERT_TRUE(run.Concrete().PrepareRecord(record, row));
            unsigned p = 0;
            for (unsigned i = 0; i < K; ++i) {
                // p moves on with the inner loop, so pairs are read in the order (0,1), (0,2),
                // (0,3), (1,2), (1,3), (2,3), the layout in which Decide fills the values.
                for (unsigned j = i + 1; j < K; ++j, ++p) {
                    EXPECT_NEAR(values[p], classifier.DecisionValue(row, i, j), 1e-12);
                }
            }
            int total = 0;
            for (int v : votes) total += v;
            EXPECT_EQ(total, 6);
            EXPECT_EQ(winner, static_cast<int>(record[0]));
            // With blobs this far apart, a record's own class wins all three pairs it takes part
            // in, not just a plurality.
            EXPECT_EQ(votes[winner], K - 1);
            int winnerOnly = -1;
            // The values and votes buffers are optional, and leaving them out must not change the
            // winner.
            ASSERT_TRUE(scorer.Decide(record, nullptr, nullptr, &winnerOnly).IsOK());
            EXPECT_EQ(winnerOnly, winner);
        }
        // Score keeps refusing a classifier without probabilities.
        SVMOutput out(K);
        EXPECT_EQ(run.algorithm->Score(ds.records[0], &out).GetErrorCode(),
                  probability ? 0 : Code::NoProbabilityModel);
    }
}

// Ties: equal vote counts go to the smaller class index, and a zero value
// votes for the pair's second class.
TEST(DecisionScorer, VoteTiesGoToTheSmallerClass) {
    struct Case {
        std::vector<double> values;
        std::vector<int> votes;
        unsigned winner;
    };
    // Values follow the pair order (0,1), (0,2), ..., (1,2), ...; a positive one votes for the
    // first class. In {-1, 1, 1, -1, -1, -1} the six votes go to 1, 0, 0, 2, 3 and 3, giving {2,
    // 1, 1, 2}, and class 0 wins the tie with 3.
    const std::vector<Case> cases = {
        {{1.0, -1.0, 1.0}, {1, 1, 1}, 0},    // (0,1) to 0, (0,2) to 2, (1,2) to 1: a three-way tie
        {{-1.0, 1.0, -1.0}, {1, 1, 1}, 0},   // the other cycle
        {{0.0}, {0, 1}, 1},                  // zero favours neither: j
        {{-0.5, -0.5, 1.0}, {0, 2, 1}, 1},
        {{1.0, 1.0, 1.0, -1.0, -1.0, 1.0}, {3, 0, 2, 1}, 0},
        {{-1.0, 1.0, 1.0, -1.0, -1.0, -1.0}, {2, 1, 1, 2}, 0},  // 0 and 3 tie
        {{-1.0, 1.0, -1.0, -1.0, -1.0, -1.0}, {1, 1, 1, 3}, 3},
        {{-1.0, -1.0, 1.0, 1.0, 1.0, 1.0}, {1, 3, 2, 0}, 1},
    };
    for (const Case& c : cases) {
        // Filled with -7 so that the counts come out right only if VoteWinner clears the buffer
        // before adding to it.
        std::vector<int> votes(c.votes.size(), -7);
        EXPECT_EQ(VoteWinner(c.values.data(), static_cast<std::uint32_t>(c.votes.size()), votes.data()), c.winner);
        EXPECT_EQ(votes, c.votes);
    }
}

TEST(DecisionScorer, RegressorValueIsScoresMean) {
    const testdata::DataSet ds = testdata::LinearRegression(40, 2, 1.0, 0.3);
    AlgorithmRun run(ds, testdata::RegressionSettings(SVMConst::RBF, 10.0, 0.1));
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    SVMDecisionScorer scorer(*run.algorithm);
    ASSERT_TRUE(scorer.GetStatus().IsOK());
    EXPECT_FALSE(scorer.IsClassifier());
    // A regressor has no classes or pairs, so both counts are 0 and a caller sizing buffers by
    // them gets empty ones.
    EXPECT_EQ(scorer.GetNumClasses(), 0);
    EXPECT_EQ(scorer.GetNumPairs(), 0);
    for (const auto& record : ds.records) {
        SVMOutput out;
        ASSERT_TRUE(run.algorithm->Score(record, &out).IsOK());
        double value = 0.0;
        ASSERT_TRUE(scorer.Predict(record, &value).IsOK());
        // Exact equality, not a tolerance: the scorer has to arrive at the very double that Score
        // reports as the mean.
        EXPECT_EQ(value, out.GetPredMean());
    }
    int winner = -1;
    // Asking a regressor for a class is refused with the code for an unusable record, although the
    // record itself is fine, and winner keeps its old value.
    EXPECT_EQ(scorer.Decide(ds.records[0], nullptr, nullptr, &winner), Err(Code::UnusableRecord));
    EXPECT_EQ(winner, -1);
}

// The refusals are Score's: no model, a failed build, an unusable record.
TEST(DecisionScorer, RefusesAsScoreDoes) {
    const testdata::DataSet ds = testdata::Blobs(3, 8, 2, 4.0, 0.4);
    {
        AlgorithmRun unbuilt(ds, testdata::ClassifierSettings(false));
        // A scorer can be made on an algorithm without a model; the problem shows in GetStatus and
        // again in each call, even one with no outputs.
        SVMDecisionScorer scorer(*unbuilt.algorithm);
        EXPECT_EQ(scorer.GetStatus(), Err(Code::NoModel));
        EXPECT_EQ(scorer.Decide(ds.records[0], nullptr, nullptr, nullptr), Err(Code::NoModel));
        double v = 0.0;
        EXPECT_EQ(scorer.Predict(ds.records[0], &v), Err(Code::NoModel));
    }
    {
        AlgorithmRun empty(ds, testdata::ClassifierSettings(false));
        // The build itself reports the missing records, but a scorer made afterwards sees only
        // that there is no model, hence the different code below.
        EXPECT_EQ(empty.Build({}), Err(Code::NoRecords));
        SVMDecisionScorer scorer(*empty.algorithm);
        EXPECT_EQ(scorer.Decide(ds.records[0], nullptr, nullptr, nullptr), Err(Code::NoModel));
    }
    AlgorithmRun run(ds, testdata::ClassifierSettings(false));
    ASSERT_TRUE(run.Build(ds.records).IsOK());
    SVMDecisionScorer scorer(*run.algorithm);
    // One entry for each of the three pairs, set to a marker value that must survive every refused
    // call.
    std::vector<double> values(3, 42.0);
    // A usable record here has a target and two inputs. The first of these is one value short, and
    // the second has its full length but a NaN input.
    std::vector<ZanCommon::Record> bad = {ZanCommon::Record(std::vector<double>{0.0, 1.0}),
                                          ZanCommon::Record(std::vector<double>{
                                              0.0, std::numeric_limits<double>::quiet_NaN(), 1.0})};
    for (const auto& record : bad) {
        SVMOutput out(3);
        EXPECT_EQ(run.algorithm->Score(record, &out), Err(Code::UnusableRecord));
        EXPECT_EQ(scorer.Decide(record, values.data(), nullptr, nullptr), Err(Code::UnusableRecord));
        EXPECT_EQ(values, std::vector<double>(3, 42.0));
    }
    double v = 0.0;
    // The reverse of asking a regressor for a class: a classifier has no regression value, and the
    // code is the same.
    EXPECT_EQ(scorer.Predict(ds.records[0], &v), Err(Code::UnusableRecord));
    // A reported cancellation ends scoring, as it ends Score.
    run.algorithm->Cancel();
    EXPECT_EQ(run.algorithm->GetStatus(), Err(Code::Cancelled));
    EXPECT_EQ(scorer.Decide(ds.records[0], values.data(), nullptr, nullptr), Err(Code::Cancelled));
}
