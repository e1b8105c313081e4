/*
 * Checks how the quadratic problem turns a list of variables, each naming a data row and a label
 * of 1 or -1, into matrix entries and whole columns. Single entries are compared with kernel
 * values computed directly from the rows; columns are then compared with those entries or with
 * columns read earlier, so that the routes by which a column can be produced have to agree. Those
 * routes are the packed matrix, a square matrix, direct kernel evaluation and an attached copy.
 * The evaluation mode is static state shared by all problems, whereas square values and a pending
 * copy belong to one problem.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interface/SVMSettings.h"
#include "kernel/SVMKernelHolder.h"
#include "solver/SVMQPProblem.h"
#include "solver/SVMVariableMatrix.h"
#include "support/TrainingHarness.h"

namespace {

// Builds data set, kernel matrix and problem from one group of settings. The model type and gamma
// are set before Prepare, so that the matrix is filled with the same kernel that K uses later.
struct Fixture {
    harness::Training t;
    explicit Fixture(SVMConst::ModelType type, int rows = 3) {
        t.settings.SetModelType(type);
        t.settings.SetGamma(0.3);
        testdata::DataSet data = testdata::LinearRegression(rows, 2, 1.0);
        t.Prepare(std::move(data));
    }
    // Evaluates the kernel from the rows themselves, without the matrix, which gives the tests an
    // independent expected value. The arguments are data rows, not variables: variable 4 of a
    // doubled set of three rows is row 1.
    double K(int r, int s) const {
        SVMKernelGuard guard(t.settings);
        return guard(*t.dataSet->GetRow(static_cast<std::size_t>(r)), *t.dataSet->GetRow(static_cast<std::size_t>(s)));
    }
};

TEST(SVMQPProblem, RegressionSetUpDoublesTheRows) {
    Fixture f(SVMConst::EpsilonSVR);
    SVMQPProblem& q = *f.t.problem;
    EXPECT_TRUE(q.IsLabelsFolded());
    EXPECT_TRUE(q.SetUpRegression().IsOK());
    EXPECT_EQ(q.GetIndexMap(), (std::vector<std::int32_t>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(q.GetLabels(), (std::vector<std::int16_t>{1, 1, 1, -1, -1, -1}));
    EXPECT_EQ(q.GetPositiveCount(), 3);
    EXPECT_EQ(q.GetNegativeCount(), 3);
    EXPECT_EQ(q.GetNumOfVariables(), 6u);
    // Variables 0 and 3 both name row 0 but carry labels 1 and -1, so the folded entry is -K(0,
    // 0). Variables 3 and 4 are both negative, so their signs cancel and the entry is +K(0, 1).
    EXPECT_DOUBLE_EQ(q.GetQ(0, 3), -f.K(0, 0));
    EXPECT_DOUBLE_EQ(q.GetQ(3, 4), f.K(0, 1));
    EXPECT_DOUBLE_EQ(q.GetQ(1, 5), -f.K(1, 2));
    EXPECT_DOUBLE_EQ(q.GetQD(4), f.K(1, 1));
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            // Symmetry is required exactly, while the comparison with the freshly evaluated kernel
            // allows a few units in the last place.
            EXPECT_EQ(q.GetK(i, j), q.GetK(j, i));
            EXPECT_DOUBLE_EQ(q.GetK(i, j), f.K(i % 3, j % 3));
        }
    }
    // A second set-up replaces the first.
    EXPECT_TRUE(q.SetUpRegression().IsOK());
    // Still 6 and not 12: the set-up clears the earlier variables and counts before adding its
    // own.
    EXPECT_EQ(q.GetNumOfVariables(), 6u);
    EXPECT_EQ(q.GetPositiveCount(), 3);
}

// Every column of every way of naming rows, against GetQ at zero tolerance
// (and without labels against GetK), from the packed and from a square
// matrix: columns longer and shorter than the prefetch distance, the
// contiguous and the strided part, runs of consecutive rows that start
// anywhere, gaps, rows named twice, and rows in falling order.
TEST(SVMQPProblem, ColumnsEqualTheirValues) {
    constexpr int n = 300;
    Fixture f(SVMConst::CSVC, n);
    std::vector<double> square(n * n);
    for (int r = 0; r < n; ++r) {
        for (int s = 0; s < n; ++s) {
            // Only one triangle is stored, and PackedIndex takes the larger row first, so the
            // arguments are swapped above the diagonal.
            const std::uint64_t at = r >= s ? SVMKernelMatrix::PackedIndex(r, s) : SVMKernelMatrix::PackedIndex(s, r);
            square[static_cast<std::size_t>(r * n + s)] = f.t.matrix->GetValues()[at];
        }
    }
    std::vector<int> all(n);
    for (int r = 0; r < n; ++r) all[static_cast<std::size_t>(r)] = r;
    // The end is exclusive in both directions: rows(299, -1, -1) runs from 299 down to 0.
    auto rows = [](int from, int to, int step) {
        std::vector<int> v;
        for (int r = from; step > 0 ? r < to : r > to; r += step) v.push_back(r);
        return v;
    };
    // Rows 0 to 64 twice give 130 variables, with a break in the consecutive run at variable 65.
    std::vector<int> twoRuns = rows(0, 65, 1);
    for (int r : rows(0, 65, 1)) twoRuns.push_back(r);
    const std::vector<std::pair<std::string, std::vector<int>>> maps{
        {"every row", all},           {"rows 37 to 129", rows(37, 130, 1)}, {"every third row", rows(2, 130, 3)},
        {"rows named twice", twoRuns}, {"falling rows", rows(n - 1, -1, -1)}, {"rows 70 to 79", rows(70, 80, 1)},
        {"one row", {64}}};
    for (const bool fromSquare : {false, true}) {
        SCOPED_TRACE(fromSquare ? "square" : "packed");
        // A null pointer selects the packed matrix, so the first pass reads packed values and the
        // second the square ones.
        f.t.problem->SetSquareValues(fromSquare ? square.data() : nullptr, n);
        for (const auto& [what, map] : maps) {
            SCOPED_TRACE(what);
            SVMQPProblem& q = *f.t.problem;
            q.Clear();
            // Labels repeat as 1, -1, 1, so a column mixes both signs.
            for (std::size_t t = 0; t < map.size(); ++t) q.AddVariable(map[t], t % 3 == 1 ? -1 : 1);
            const std::size_t l = map.size();
            // Half the length checks that a column may stop early; for the single row it is 0, and
            // nothing may be written at all.
            for (std::size_t count : {l, l / 2}) {
                for (std::size_t i = 0; i < l; ++i) {
                    // One slot more than the longest column, filled with -7, so that a write past
                    // the end shows up even when count equals l.
                    std::vector<double> out(l + 1, -7.0);
                    std::vector<double> k(l + 1, -7.0);
                    q.GetQColumn(static_cast<int>(i), count, out.data());
                    // Without an attached copy the values must land in the caller's buffer, and
                    // the returned pointer must be that buffer.
                    ASSERT_EQ(q.GetKColumn(static_cast<int>(i), count, k.data()), k.data());
                    for (std::size_t t = 0; t < count; ++t) {
                        ASSERT_EQ(out[t], q.GetQ(static_cast<int>(i), static_cast<int>(t))) << i << ", " << t;
                        ASSERT_EQ(k[t], q.GetK(static_cast<int>(i), static_cast<int>(t))) << i << ", " << t;
                    }
                    // Nothing written beyond count.
                    for (std::size_t t = count; t <= l; ++t) ASSERT_EQ(out[t] + k[t], -14.0) << i << ", " << t;
                }
            }
        }
    }
    // The problem holds a bare pointer to square, which is destroyed before the fixture, so the
    // pointer is taken back here.
    f.t.problem->SetSquareValues(nullptr, 0);
}

// Columns evaluated beyond the diagonal through the SIMD blocks hold the
// matrix's values bit for bit, for every kernel and every way of naming
// rows (runs beyond the diagonal that start and end anywhere, rows named
// twice, falling rows).
TEST(SVMQPProblem, EvaluatedColumnsHoldTheMatrixValues) {
    // The evaluation mode outlives this test, and a failed ASSERT returns early; the destructor
    // resets it on either path.
    struct Restore {
        ~Restore() { SVMQPProblem::SetColumnEvaluation(SVMQPProblem::ColumnEvaluation::WherePays); }
    } restore;
    std::vector<int> maps[4];
    for (int r = 0; r < 90; ++r) maps[0].push_back(r);
    for (int r = 2; r < 90; r += 3) maps[1].push_back(r);
    for (int r = 0; r < 45; ++r) maps[2].push_back(r);
    for (int r = 0; r < 45; ++r) maps[2].push_back(r);
    for (int r = 89; r >= 0; --r) maps[3].push_back(r);
    for (const SVMConst::KernelFunctionType type :
         {SVMConst::RBF, SVMConst::Linear, SVMConst::Polynomial, SVMConst::Sigmoid}) {
        SCOPED_TRACE(type);
        harness::Training t;
        t.settings.SetModelType(SVMConst::CSVC);
        t.settings.SetKernelType(type);
        t.settings.SetGamma(0.3);
        t.settings.SetBias(0.5);
        t.settings.SetDegree(3);
        t.Prepare(testdata::LinearRegression(90, 5, 1.0));
        ASSERT_TRUE(t.matrix->UsedDenseBlocks());
        SVMQPProblem& q = *t.problem;
        // Values evaluated with another kernel than the matrix's would not
        // be its values: such a view reads them.
        SVMQPProblem::SetColumnEvaluation(SVMQPProblem::ColumnEvaluation::Always);
        // The matrix was filled with gamma 0.5 - 0.2 = 0.3, so even in Always mode this problem
        // must decline to evaluate.
        t.settings.SetGamma(0.5);
        q.Clear();
        q.AddVariable(0, 1);
        EXPECT_FALSE(q.EvaluatesColumns());
        // Back to the matrix's gamma before the loop, otherwise the Always pass would not
        // evaluate.
        t.settings.SetGamma(0.3);
        for (std::size_t m = 0; m < 4; ++m) {
            SCOPED_TRACE(m);
            const std::vector<int>& map = maps[m];
            const std::size_t l = map.size();
            std::vector<std::vector<double>> read(l, std::vector<double>(l));
            // Never has to come first: its columns are stored in read and serve as the reference
            // for the Always pass.
            for (const auto mode : {SVMQPProblem::ColumnEvaluation::Never, SVMQPProblem::ColumnEvaluation::Always}) {
                SVMQPProblem::SetColumnEvaluation(mode);
                q.Clear();
                for (std::size_t v = 0; v < l; ++v) q.AddVariable(map[v], v % 4 == 1 ? -1 : 1);
                const bool evaluated = mode == SVMQPProblem::ColumnEvaluation::Always;
                EXPECT_EQ(q.EvaluatesColumns(), evaluated);
                std::vector<double> out(l);
                std::vector<double> k(l);
                for (std::size_t i = 0; i < l; ++i) {
                    q.GetQColumn(static_cast<int>(i), l, out.data());
                    q.GetKColumn(static_cast<int>(i), l, k.data());
                    for (std::size_t v = 0; v < l; ++v) {
                        // The label product is 1 or -1, so multiplying by it undoes the folding:
                        // with labels 1 and -1, Q is -K, and -K times -1 gives K.
                        ASSERT_EQ(k[v], q.GetQ(static_cast<int>(i), static_cast<int>(v)) *
                                            (q.GetLabels()[i] * q.GetLabels()[v]))
                            << i << ", " << v;
                    }
                    if (!evaluated) {
                        read[i] = out;
                        continue;
                    }
                    // A byte comparison is stricter than ==, which would accept 0.0 for -0.0.
                    ASSERT_EQ(std::memcmp(out.data(), read[i].data(), l * sizeof(double)), 0) << "column " << i;
                }
            }
        }
    }
}

// A pending copy is attached by the column read that uses up its count, in
// the middle of a run of reads, and gives the same columns; a new set-up
// drops it.
TEST(SVMQPProblem, PendingCopyAttachesAfterItsColumnReads) {
    // 520 rows double to 1,040 variables, which the assertion below requires to reach the minimum
    // for a copy.
    Fixture f(SVMConst::EpsilonSVR, 520);
    SVMQPProblem& q = *f.t.problem;
    ASSERT_TRUE(q.SetUpRegression().IsOK());
    const std::size_t l = q.GetNumOfVariables();
    ASSERT_GE(l, SVMVariableMatrix::kMinVariables);
    std::vector<std::vector<double>> plain(4, std::vector<double>(l));
    // Columns 0, 100, 200 and 300 are read before a copy is pending, as the reference.
    for (std::size_t c = 0; c < plain.size(); ++c) q.GetQColumn(static_cast<int>(100 * c), l, plain[c].data());

    // Room for l by l doubles at 8 bytes each: 8,652,800 bytes for 1,040 variables.
    SVMVariableMatrix copy(8 * l * l);
    q.SetPendingCopy(&copy, 3);
    std::vector<double> column(l);
    for (std::size_t c = 0; c < plain.size(); ++c) {
        // With a count of 3, the reads at c = 0 and 1 leave the copy pending, the one at c = 2
        // attaches it, and c = 3 is the first to start with it attached.
        EXPECT_EQ(q.HasVariableValues(), c >= 3) << c;
        q.GetQColumn(static_cast<int>(100 * c), l, column.data());
        EXPECT_EQ(q.HasVariableValues(), c >= 2) << c;
        EXPECT_EQ(column, plain[c]) << c;
    }
    EXPECT_TRUE(copy.Holds(q));
    // Without labels: the copy's own row.
    const double* k = q.GetKColumn(300, l, column.data());
    // Since k points into the copy and not into column, it stays valid when the next read
    // overwrites column.
    EXPECT_NE(k, column.data());
    q.GetQColumn(300, l, column.data());
    for (std::size_t t = 0; t < l; ++t) ASSERT_EQ(k[t] * (q.GetLabels()[300] * q.GetLabels()[t]), column[t]) << t;

    ASSERT_TRUE(q.SetUpRegression().IsOK());
    q.SetPendingCopy(&copy, 1);
    // Adding a variable changes the problem the copy was meant for, so the pending copy is
    // dropped; three reads, more than its count of 1, must not attach it.
    q.AddVariable(0, 1);
    for (int c = 0; c < 3; ++c) q.GetQColumn(c, l, column.data());
    EXPECT_FALSE(q.HasVariableValues());
}

// For another model type the call still succeeds but leaves the problem empty: the variable added
// beforehand is gone and no row is doubled.
TEST(SVMQPProblem, RegressionSetUpOnlyForEpsilonSVR) {
    Fixture f(SVMConst::CSVC);
    f.t.problem->AddVariable(0, 1);
    EXPECT_TRUE(f.t.problem->SetUpRegression().IsOK());
    EXPECT_EQ(f.t.problem->GetNumOfVariables(), 0u);
    EXPECT_EQ(f.t.problem->GetPositiveCount(), 0);
}

// The labels are 1 and -1, yet the entry stays +K(0, 1). They are still stored and counted, only
// not multiplied into the values.
TEST(SVMQPProblem, NuSVRDoesNotFoldLabels) {
    Fixture f(SVMConst::NuSVR);
    SVMQPProblem& q = *f.t.problem;
    EXPECT_FALSE(q.IsLabelsFolded());
    q.AddVariable(0, 1);
    q.AddVariable(1, -1);
    EXPECT_DOUBLE_EQ(q.GetQ(0, 1), f.K(0, 1));
    EXPECT_DOUBLE_EQ(q.GetQD(1), f.K(1, 1));
    EXPECT_EQ(q.GetPositiveCount(), 1);
    EXPECT_EQ(q.GetNegativeCount(), 1);
}

// Folding depends on the settings alone, so the problem is built without data set or matrix. Types
// 0 to 2 fold, 3 and 4 do not.
TEST(SVMQPProblem, FoldingFollowsModelType) {
    for (int type = 0; type < 5; ++type) {
        SVMSettings settings;
        settings.SetModelType(static_cast<SVMConst::ModelType>(type));
        SVMQPProblem q(nullptr, &settings, nullptr);
        EXPECT_EQ(q.IsLabelsFolded(), type <= 2) << type;
    }
}

// Doubling zero rows gives zero variables and still counts as success, so callers have to check
// the number of variables rather than the status.
TEST(SVMQPProblem, EmptyDataSetGivesEmptyRegressionSetUp) {
    SVMSettings settings;
    settings.SetModelType(SVMConst::EpsilonSVR);
    ZanVarList list = testdata::ClassificationList(2, {{0, 1}});
    SVMDataSet empty(&settings, &list);
    SVMKernelMatrix matrix(&settings, &empty);
    SVMQPProblem q(&empty, &settings, &matrix);
    EXPECT_TRUE(q.SetUpRegression().IsOK());
    EXPECT_TRUE(q.GetIndexMap().empty());
    EXPECT_TRUE(q.GetLabels().empty());
    EXPECT_EQ(q.GetPositiveCount() + q.GetNegativeCount(), 0);
}

}  // namespace
