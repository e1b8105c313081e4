/*
 * Checks how pairwise class probabilities are coupled into one probability per class. Most tests
 * build a K x K matrix r with Pairwise, turn it into the coupling matrix Q with FormMatrix, run
 * Couple on it and then read the status, the iteration count and the probabilities. Expected
 * values come from the formula, from the optimality condition or from a second implementation that
 * must agree exactly. A counting cancel object shows where the iteration polls and what estimate
 * is left when it is stopped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "classifier/SVMPairwiseCoupling.h"
#include "core/ModelArithmetic.h"
#include "interface/StatusCodes.h"
#include "interface/ZanQueryCancel.h"
#include "kernel/ZanSymMatrixData.h"
#include "support/PollBudget.h"

using ZANSVMMATH::ZanSymMatrixData;

namespace {

// Answers true from its cancelAt-th poll on (never when cancelAt is 0).
class CountingCancel : public ZanQueryCancel {
public:
    explicit CountingCancel(int cancelAt) : cancelAt_(cancelAt) {}
    // The increment comes first in the condition, so polls are counted even when cancelAt_ is 0
    // and the answer stays false. With cancelAt 2 the answers are false, true, true and so on.
    bool IsCancelled() override { return ++polls_ >= cancelAt_ && cancelAt_ > 0; }
    int polls() const { return polls_; }

private:
    int cancelAt_;
    int polls_ = 0;
};

// The K x K pairwise matrix with r[i][j] = upper(i, j) for i < j.
template <typename Upper>
std::vector<double> Pairwise(int k, Upper upper) {
    // The diagonal is left at 0, so sums over a whole column of r need no special case for a class
    // paired with itself.
    std::vector<double> r(static_cast<std::size_t>(k * k), 0.0);
    for (int i = 0; i < k; ++i) {
        for (int j = i + 1; j < k; ++j) {
            r[i * k + j] = upper(i, j);
            // The two entries of a pair sum to 1: an upper value of 0.9 puts 0.1 in the mirrored
            // cell.
            r[j * k + i] = 1.0 - r[i * k + j];
        }
    }
    return r;
}

double Sum(const std::vector<double>& p) {
    double s = 0.0;
    for (double v : p) s += v;
    return s;
}

TEST(SVMPairwiseCoupling, FormMatrixFollowsTheCouplingFormula) {
    const std::vector<double> r = Pairwise(3, [](int i, int j) { return 0.1 * (i + 1) + 0.2 * j; });
    const ZanSymMatrixData q = SVMPairwiseCoupling::FormMatrix(r, 3);
    ASSERT_EQ(q.GetNRows(), 3);
    for (int t = 0; t < 3; ++t) {
        double diagonal = 0.0;
        // Column t holds the other classes' probabilities against t, so a small diagonal entry of
        // Q marks a class that wins its pairs. The term k == t adds 0.
        for (int k = 0; k < 3; ++k) diagonal += r[k * 3 + t] * r[k * 3 + t];
        EXPECT_DOUBLE_EQ(q.GetElem(t, t), diagonal) << t;
        for (int u = 0; u < t; ++u) {
            EXPECT_DOUBLE_EQ(q.GetElem(t, u), -r[u * 3 + t] * r[t * 3 + u]) << t << "," << u;
            EXPECT_EQ(q.GetElem(u, t), q.GetElem(t, u));
        }
    }
    // r[0][1] = 0.3, r[1][0] = 0.7, r[2][0] = 0.5, r[2][1] = 0.4 (1 - 0.6)
    EXPECT_DOUBLE_EQ(q.GetElem(0, 0), 0.7 * 0.7 + 0.5 * 0.5);
    // Q(0,0) is 0.49 + 0.25 = 0.74 and Q(1,0) is -0.21. These literals check the index order apart
    // from the loop above, which reads r through the same indices as the formula.
    EXPECT_DOUBLE_EQ(q.GetElem(1, 0), -0.3 * 0.7);
}

TEST(SVMPairwiseCoupling, EqualPairsGiveUniformProbabilitiesInOneIteration) {
    // Here Q has 0.5 on the diagonal and -0.25 elsewhere, so for p = 1/3 each entry of Qp is 0.5/3
    // - 2 * 0.25/3 = 0. The uniform start is already the optimum, and one iteration is enough.
    const ZanSymMatrixData q = SVMPairwiseCoupling::FormMatrix(Pairwise(3, [](int, int) { return 0.5; }), 3);
    SVMPairwiseCoupling coupling(nullptr, 3, &q);
    const ZanSvm::ZanStatus status = coupling.Couple();
    EXPECT_TRUE(status.IsOK());
    EXPECT_EQ(coupling.GetIterations(), 1);
    ASSERT_EQ(coupling.GetProbabilities().size(), 3u);
    for (double p : coupling.GetProbabilities()) EXPECT_NEAR(p, 1.0 / 3.0, 1e-12);
}

TEST(SVMPairwiseCoupling, DominantClassStopsAfterThreeIterations) {
    const ZanSymMatrixData q =
        SVMPairwiseCoupling::FormMatrix(Pairwise(4, [](int i, int) { return i == 0 ? 0.9 : 0.5; }), 4);
    CountingCancel neverCancels(0);
    SVMPairwiseCoupling coupling(&neverCancels, 4, &q);
    EXPECT_TRUE(coupling.Couple().IsOK());
    EXPECT_EQ(coupling.GetIterations(), 3);
    EXPECT_EQ(neverCancels.polls(), 3);  // one poll per iteration
    const std::vector<double>& p = coupling.GetProbabilities();
    ASSERT_EQ(p.size(), 4u);
    // The exact answer reproduces the pairs: 0.75 / (0.75 + 1/12) = 0.9, and the three equal
    // classes share the remaining 0.25. The tolerance of 1e-3 leaves room for stopping before full
    // convergence, while the sum is held to rounding.
    EXPECT_NEAR(p[0], 0.75, 1e-3);
    for (int t = 1; t < 4; ++t) EXPECT_NEAR(p[t], 1.0 / 12.0, 1e-3) << t;
    EXPECT_NEAR(Sum(p), 1.0, 1e-12);
}

// At the end the coupled p is a fixed point: Qp is constant to within 0.005 / K.
TEST(SVMPairwiseCoupling, ResultSatisfiesTheOptimalityCondition) {
    std::mt19937 rng(11);
    // Keeping r away from 0 and 1 gives strictly positive diagonals in Q. The generator is shared
    // by the loop, so the matrices for a later K depend on the draws made before it.
    std::uniform_real_distribution<double> u(0.05, 0.95);
    for (int k : {3, 5, 8}) {
        const ZanSymMatrixData q = SVMPairwiseCoupling::FormMatrix(Pairwise(k, [&](int, int) { return u(rng); }), k);
        SVMPairwiseCoupling coupling(nullptr, k, &q);
        ASSERT_TRUE(coupling.Couple().IsOK());
        ASSERT_LT(coupling.GetIterations(), 100) << k;
        const std::vector<double>& p = coupling.GetProbabilities();
        EXPECT_NEAR(Sum(p), 1.0, 1e-12);
        std::vector<double> qp;
        ASSERT_TRUE(ZANSVMMATH::MultiplyVector(q, p, qp));
        // As p sums to 1, this is the p-weighted mean of the entries of Qp. If Qp is constant, it
        // equals that constant, which makes it the reference for each class.
        const double pqp = ZANSVMMATH::BilinearForm(q, p, p);
        for (int t = 0; t < k; ++t) {
            EXPECT_GT(p[t], 0.0);
            EXPECT_LT(std::fabs(qp[t] - pqp), 0.005 / k) << "K " << k << " class " << t;
        }
    }
}

// The classifier's full K x K matrix, the evaluator's whole iteration and
// the packed matrix give the same probabilities bit for bit.
TEST(SVMPairwiseCoupling, FullAndPackedMatricesAndTheEvaluatorsIterationAgree) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.05, 0.95);
    for (int k : {3, 6}) {
        const std::vector<double> r = Pairwise(k, [&](int, int) { return u(rng); });
        const std::size_t n = static_cast<std::size_t>(k);
        std::vector<double> full(n * n);
        CouplingMatrix(r.data(), n, full.data());
        const ZanSymMatrixData packed = SVMPairwiseCoupling::FormMatrix(r, k);
        SVMPairwiseCoupling fromPacked(nullptr, k, &packed);
        SVMPairwiseCoupling fromFull(nullptr, k, full);
        ASSERT_TRUE(fromPacked.Couple().IsOK());
        ASSERT_TRUE(fromFull.Couple().IsOK());
        std::vector<double> p(n), qp(n);
        // The caller supplies both buffers, n entries each: p receives the result and qp is
        // working space. The return value is the iteration count.
        EXPECT_EQ(CoupleProbabilities(full.data(), n, p.data(), qp.data()), fromFull.GetIterations());
        EXPECT_EQ(fromPacked.GetIterations(), fromFull.GetIterations());
        // These comparisons are exact, so even a changed order of additions in one of the paths
        // can make them fail.
        EXPECT_EQ(fromPacked.GetProbabilities(), fromFull.GetProbabilities());
        EXPECT_EQ(p, fromFull.GetProbabilities());
    }
}

TEST(SVMPairwiseCoupling, CancellationStopsWithCodeOneAndKeepsTheLastIterate) {
    const ZanSymMatrixData q =
        SVMPairwiseCoupling::FormMatrix(Pairwise(4, [](int i, int) { return i == 0 ? 0.9 : 0.5; }), 4);

    // The first poll comes before any update, so the count stays 0 and the estimate is still the
    // uniform start, 1/4 per class.
    CountingCancel before(1);
    SVMPairwiseCoupling first(&before, 4, &q);
    ZanSvm::ZanStatus status = first.Couple();
    EXPECT_EQ(status.GetErrorCode(), ZanSvm::StatusCode::Cancelled);
    EXPECT_TRUE(status.IsError());
    EXPECT_EQ(first.GetIterations(), 0);
    EXPECT_EQ(first.GetProbabilities(), std::vector<double>(4, 0.25));

    // The first iteration completes and the second is stopped at its poll. The kept estimate has
    // already moved towards class 0 and still sums to 1.
    CountingCancel during(2);
    SVMPairwiseCoupling second(&during, 4, &q);
    status = second.Couple();
    EXPECT_EQ(status.GetErrorCode(), ZanSvm::StatusCode::Cancelled);
    EXPECT_TRUE(status.IsError());
    EXPECT_EQ(second.GetIterations(), 1);
    EXPECT_GT(second.GetProbabilities()[0], 0.25);
    EXPECT_NEAR(Sum(second.GetProbabilities()), 1.0, 1e-12);
}

TEST(SVMPairwiseCoupling, DegenerateInputsStayFinite) {
    // A matrix of the wrong order is not iterated on: the estimate stays uniform.
    const ZanSymMatrixData wrongOrder(2);
    SVMPairwiseCoupling mismatch(nullptr, 3, &wrongOrder);
    // The status is OK here too, so a caller can't tell from it that no coupling took place.
    EXPECT_TRUE(mismatch.Couple().IsOK());
    EXPECT_EQ(mismatch.GetProbabilities(), std::vector<double>(3, 1.0 / 3.0));
    SVMPairwiseCoupling noMatrix(nullptr, 3, nullptr);
    EXPECT_TRUE(noMatrix.Couple().IsOK());
    EXPECT_EQ(noMatrix.GetProbabilities(), std::vector<double>(3, 1.0 / 3.0));

    const ZanSymMatrixData one(1);
    SVMPairwiseCoupling single(nullptr, 1, &one);
    EXPECT_TRUE(single.Couple().IsOK());
    EXPECT_EQ(single.GetProbabilities(), std::vector<double>{1.0});

    const ZanSymMatrixData none(0);
    SVMPairwiseCoupling empty(nullptr, 0, &none);
    EXPECT_TRUE(empty.Couple().IsOK());
    EXPECT_TRUE(empty.GetProbabilities().empty());

    // Class 0 wins every pair with certainty: its diagonal entry is 0.
    const ZanSymMatrixData certain =
        SVMPairwiseCoupling::FormMatrix(Pairwise(3, [](int i, int) { return i == 0 ? 1.0 : 0.5; }), 3);
    // Class 0 has r[j][0] = 0 for both others, so its off-diagonal entries vanish as well and row
    // 0 of Q is all zeros. Dividing by this diagonal would give infinity or NaN, which the checks
    // below rule out.
    ASSERT_EQ(certain.GetElem(0, 0), 0.0);
    SVMPairwiseCoupling coupling(nullptr, 3, &certain);
    EXPECT_TRUE(coupling.Couple().IsOK());
    for (double p : coupling.GetProbabilities()) EXPECT_TRUE(std::isfinite(p));
    EXPECT_NEAR(Sum(coupling.GetProbabilities()), 1.0, 1e-12);
}

}  // namespace

// With many classes one iteration takes K updates of K^2 each: the updates
// poll once per budget of work, so a cancellation is seen within the
// iteration. With the budget at K^2 every update polls.
TEST(SVMPairwiseCoupling, ManyClassesPollWithinAnIteration) {
    const int k = 40;
    const ZanSymMatrixData q =
        SVMPairwiseCoupling::FormMatrix(Pairwise(k, [](int i, int j) { return i < j ? 0.7 : 0.3; }), k);
    const harness::PollBudget budget(static_cast<std::uint64_t>(k) * k);
    CountingCancel never(0);
    SVMPairwiseCoupling full(&never, k, &q);
    ASSERT_TRUE(full.Couple().IsOK());
    // Each iteration makes one poll of its own plus one per update, 41 for K = 40. The equality
    // holds only if the last iteration also runs all its updates.
    EXPECT_EQ(never.polls(), full.GetIterations() * (k + 1));

    CountingCancel midway(1 + k / 2);  // the first iteration's poll, then the updates
    SVMPairwiseCoupling cut(&midway, k, &q);
    EXPECT_EQ(cut.Couple().GetErrorCode(), ZanSvm::StatusCode::Cancelled);
    EXPECT_EQ(midway.polls(), 1 + k / 2);
    // The cancellation comes at poll 21, the twentieth update's. An iteration stopped among its
    // updates is counted, unlike one stopped at its opening poll.
    EXPECT_EQ(cut.GetIterations(), 1);
}
