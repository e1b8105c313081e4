#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "data/SVMDataSet.h"
#include "interface/PollCountCancel.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "interface/WorkListener.h"
#include "kernel/SVMDenseRowBlock.h"
#include "kernel/SVMFoldFunction.h"
#include "kernel/SVMKernelHolder.h"
#include "kernel/SVMKernelMatrix.h"
#include "support/TrainingHarness.h"

namespace {

using ZanSvm::ZanStatus;
namespace Code = ZanSvm::StatusCode;

// n rows of 3 continuous predictors with distinct kernel values.
testdata::DataSet Rows(int n) { return testdata::Blobs(2, (n + 1) / 2, 3, 2.0, 1.0, 3); }

struct Fixture {
    SVMSettings settings;
    testdata::DataSet data;
    std::unique_ptr<SVMDataSet> dataSet;

    Fixture(int n, SVMConst::KernelFunctionType type = SVMConst::RBF) {
        settings.SetKernelType(type);
        settings.SetGamma(0.7);
        data = Rows(n);
        data.records.resize(static_cast<std::size_t>(n));
        dataSet = harness::ReadDataSet(settings, data.varList, data.records);
    }
    double K(std::size_t i, std::size_t j) const {
        SVMKernelGuard guard(settings);
        return guard(*dataSet->GetRow(i), *dataSet->GetRow(j));
    }
};

TEST(SVMKernelMatrix, PackedIndexWorkedExampleAndWideRows) {
    const std::uint64_t expected[3][3] = {{0, 1, 3}, {1, 2, 4}, {3, 4, 5}};
    for (std::uint64_t i = 0; i < 3; ++i) {
        for (std::uint64_t j = 0; j <= i; ++j) EXPECT_EQ(SVMKernelMatrix::PackedIndex(i, j), expected[i][j]);
    }
    EXPECT_EQ(SVMKernelMatrix::PackedIndex(7, 7), 8u * 9u / 2u - 1u);
    // Beyond 32 bits: row 100000 starts at 5000050000.
    EXPECT_EQ(SVMKernelMatrix::PackedIndex(100000, 99999), 5000050000ull + 99999ull);
}

TEST(SVMKernelMatrix, PackedSizeIn64BitArithmeticAndRefusesTheUnaddressable) {
    EXPECT_EQ(SVMKernelMatrix::PackedSize(0), 0u);
    EXPECT_EQ(SVMKernelMatrix::PackedSize(1), 1u);
    EXPECT_EQ(SVMKernelMatrix::PackedSize(65536), 2147516416ull);  // n(n+1) overflows 32 bits
    // The largest n whose values can still be addressed in bytes, and the next one.
    EXPECT_EQ(SVMKernelMatrix::PackedSize(2147483647ull), 2305843008139952128ull);
    EXPECT_THROW(SVMKernelMatrix::PackedSize(2147483648ull), std::length_error);
    EXPECT_THROW(SVMKernelMatrix::PackedSize(std::numeric_limits<std::uint64_t>::max()), std::length_error);
}

TEST(SVMKernelMatrix, EmptyDataSetAllocatesAndEvaluatesNothing) {
    SVMSettings settings;
    ZanVarList list = testdata::ClassificationList(2, {{0, 1}});
    SVMDataSet empty(&settings, &list);
    SVMKernelMatrix matrix(&settings, &empty);
    EXPECT_EQ(matrix.GetValues(), nullptr);
    EXPECT_TRUE(matrix.Compute().IsOK());
    EXPECT_EQ(matrix.GetNumOfEvaluations(), 0u);
    EXPECT_TRUE(matrix.GetStatus().IsOK());
}

TEST(SVMKernelMatrix, HoldsEveryPairRowByRow) {
    for (int n : {1, 3, 17}) {
        Fixture f(n);
        ASSERT_EQ(f.dataSet->GetNumOfRows(), static_cast<std::size_t>(n));
        SVMKernelMatrix matrix(&f.settings, f.dataSet.get());
        ASSERT_TRUE(matrix.Compute().IsOK());
        EXPECT_EQ(matrix.GetNumOfEvaluations(), static_cast<std::uint64_t>(n) * (n + 1) / 2);
        const double* v = matrix.GetValues();
        std::uint64_t k = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            for (std::size_t j = 0; j <= i; ++j, ++k) {
                ASSERT_EQ(SVMKernelMatrix::PackedIndex(i, j), k);
                EXPECT_DOUBLE_EQ(v[k], f.K(i, j)) << i << "," << j;
            }
            EXPECT_DOUBLE_EQ(v[SVMKernelMatrix::PackedIndex(i, i)], 1.0);  // RBF diagonal
        }
    }
}

// The square made in place holds the packed matrix's values bit for bit on
// both sides of the diagonal: one row, rows within one block of the
// mirroring and across several; a matrix without the room makes none.
TEST(SVMKernelMatrix, ExpandsToTheSquareInPlace) {
    for (int n : {1, 2, 64, 150}) {
        SCOPED_TRACE(n);
        Fixture f(n);
        SVMKernelMatrix packed(&f.settings, f.dataSet.get());
        SVMKernelMatrix matrix(&f.settings, f.dataSet.get(), true);
        ASSERT_TRUE(packed.Compute().IsOK());
        ASSERT_TRUE(matrix.Compute().IsOK());
        EXPECT_FALSE(matrix.IsSquare());
        const double* square = matrix.ExpandToSquare();
        ASSERT_NE(square, nullptr);
        EXPECT_TRUE(matrix.IsSquare());
        EXPECT_EQ(matrix.GetValues(), square);
        const std::size_t m = static_cast<std::size_t>(n);
        for (std::size_t i = 0; i < m; ++i) {
            for (std::size_t j = 0; j <= i; ++j) {
                const double k = packed.GetValues()[SVMKernelMatrix::PackedIndex(i, j)];
                ASSERT_EQ(square[i * m + j], k) << i << "," << j;
                ASSERT_EQ(square[j * m + i], k) << i << "," << j;
            }
        }
        EXPECT_EQ(packed.ExpandToSquare(), nullptr);
        EXPECT_FALSE(packed.IsSquare());
    }
}

TEST(SVMKernelMatrix, UnknownKernelTypeFillsZeros) {
    Fixture f(4, static_cast<SVMConst::KernelFunctionType>(9));
    SVMKernelMatrix matrix(&f.settings, f.dataSet.get());
    EXPECT_TRUE(matrix.Compute().IsOK());
    for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(matrix.GetValues()[k], 0.0);
}

// A NaN Bias, or a power that overflows, leaves no kernel value to train on.
TEST(SVMKernelMatrix, NonFiniteValuesFailTheCompute) {
    for (double bias : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(bias);
        Fixture f(4, SVMConst::Polynomial);
        f.settings.SetBias(bias);
        f.settings.SetDegree(3);
        SVMKernelMatrix matrix(&f.settings, f.dataSet.get());
        EXPECT_EQ(matrix.Compute(), ZanStatus(Code::NonFiniteKernel, false));
        EXPECT_EQ(matrix.GetStatus(), ZanStatus(Code::NonFiniteKernel, false));
        EXPECT_EQ(matrix.GetNumOfEvaluations(), 10u);  // every value is still computed
    }
    // Cancellation stays the outcome of a computation it stopped.
    Fixture f(4, SVMConst::Polynomial);
    f.settings.SetBias(std::numeric_limits<double>::quiet_NaN());
    PollCountCancel cancel(3);
    f.settings.SetCancelPointer(&cancel);
    SVMKernelMatrix matrix(&f.settings, f.dataSet.get());
    EXPECT_EQ(matrix.Compute(), ZanStatus(Code::Cancelled, false));
}

// Poll points: one before each row, one final check.
struct CancelCase {
    std::size_t cancelAt;
    std::uint64_t evaluations;
    bool resultCancelled;
    std::size_t polls;
};

class SVMKernelMatrixCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(SVMKernelMatrixCancel, StopsAtPollPoint) {
    const CancelCase& c = GetParam();
    Fixture f(5);
    PollCountCancel cancel(c.cancelAt);
    f.settings.SetCancelPointer(&cancel);
    SVMKernelMatrix matrix(&f.settings, f.dataSet.get());
    const ZanStatus result = matrix.Compute();
    EXPECT_EQ(matrix.GetNumOfEvaluations(), c.evaluations);
    EXPECT_EQ(cancel.GetPolls(), c.polls);
    EXPECT_EQ(matrix.IsCancelled(), c.cancelAt != 0);
    if (c.resultCancelled) {
        EXPECT_EQ(result, ZanStatus(Code::Cancelled, false));
        EXPECT_EQ(matrix.GetStatus(), result);
    } else {
        // Noticed only by the final check: the result stays OK, the build's own check stops it.
        EXPECT_TRUE(result.IsOK());
        EXPECT_TRUE(matrix.GetStatus().IsOK());
    }
    if (c.evaluations >= 3) {
        EXPECT_DOUBLE_EQ(matrix.GetValues()[1], f.K(1, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SVMKernelMatrixCancel,
                         ::testing::Values(CancelCase{1, 0, true, 1}, CancelCase{2, 1, true, 2},
                                           CancelCase{3, 3, true, 3}, CancelCase{5, 10, true, 5},
                                           CancelCase{6, 15, false, 6},   // final check
                                           CancelCase{0, 15, false, 6}));  // never

TEST(SVMKernelMatrix, WithoutCancelQueryRunsToTheEnd) {
    Fixture f(6);
    ASSERT_EQ(f.settings.GetCancelPointer(), nullptr);
    SVMKernelMatrix matrix(&f.settings, f.dataSet.get());
    EXPECT_TRUE(matrix.Compute().IsOK());
    EXPECT_FALSE(matrix.IsCancelled());
    EXPECT_EQ(matrix.GetNumOfEvaluations(), 21u);
}

TEST(SVMKernelMatrix, CancellationStaysSetAfterHostForgetsIt) {
    Fixture f(4);
    harness::OneShotCancel cancel(2);
    f.settings.SetCancelPointer(&cancel);
    SVMKernelMatrix matrix(&f.settings, f.dataSet.get());
    EXPECT_EQ(matrix.Compute().GetErrorCode(), Code::Cancelled);
    EXPECT_EQ(cancel.GetPolls(), 2u);
    // A second computation does not ask again and stays cancelled.
    EXPECT_EQ(matrix.Compute().GetErrorCode(), Code::Cancelled);
    EXPECT_EQ(cancel.GetPolls(), 2u);
    EXPECT_EQ(matrix.GetNumOfEvaluations(), 0u);
}

// Keeps each work report beside the matrix's own count of the values
// computed at that moment.
class MatrixWorkLog : public ProgressListener, public WorkListener {
public:
    void Report(ProgressReport*) override {}
    struct Entry {
        ZanSvm::BuildStage stage;
        std::uint64_t done;
        std::uint64_t total;
        std::uint64_t computed;
    };
    void ReportWork(ZanSvm::BuildStage stage, std::uint64_t done, std::uint64_t total) override {
        entries.push_back({stage, done, total, matrix != nullptr ? matrix->GetNumOfEvaluations() : 0});
    }
    const SVMKernelMatrix* matrix = nullptr;
    std::vector<Entry> entries;
};

class DenseBlocksGuard {
public:
    explicit DenseBlocksGuard(bool enabled) : fSaved(SVMDenseRowBlock::IsEnabled()) {
        SVMDenseRowBlock::SetEnabled(enabled);
    }
    ~DenseBlocksGuard() { SVMDenseRowBlock::SetEnabled(fSaved); }

private:
    bool fSaved;
};

// Sparse rows (1 % non-zero over 400 columns, unscaled: sparse enough to
// stay off the dense blocks with 8 lanes as with 4) take the groups over
// column masks: every value must be the merge's, bit for bit, for every
// kernel, across the blocks of rows and with an odd row count (rows go in
// pairs).
TEST(SVMKernelMatrix, SparseRowsGiveTheMergesValuesBitForBit) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    std::vector<std::vector<double>> rows;
    for (int r = 0; r < 301; ++r) {
        std::vector<double> v{static_cast<double>(r % 2)};
        for (int c = 0; c < 400; ++c) v.push_back(rng() % 100 < 1 ? value(rng) : 0.0);
        rows.push_back(v);
    }
    testdata::DataSet data = testdata::FromRecords(2, rows);
    for (const SVMConst::KernelFunctionType type : {SVMConst::RBF, SVMConst::Linear, SVMConst::Polynomial,
                                                    SVMConst::Sigmoid}) {
        SCOPED_TRACE(type);
        SVMSettings settings;
        settings.SetKernelType(type);
        settings.SetGamma(0.3);
        settings.SetBias(0.5);
        settings.SetDegree(3);
        settings.SetVarScaling(false);
        auto set = harness::ReadDataSet(settings, data.varList, data.records);
        SVMKernelMatrix fast(&settings, set.get());
        ASSERT_TRUE(fast.Compute().IsOK());
        EXPECT_FALSE(fast.UsedDenseBlocks());
        SVMKernelMatrix plain(&settings, set.get());
        {
            const DenseBlocksGuard merge(false);
            ASSERT_TRUE(plain.Compute().IsOK());
        }
        const std::size_t count = SVMKernelMatrix::PackedSize(set->GetNumOfRows());
        std::size_t differing = 0;
        for (std::size_t k = 0; k < count; ++k) {
            differing += std::memcmp(&fast.GetValues()[k], &plain.GetValues()[k], sizeof(double)) != 0;
        }
        EXPECT_EQ(differing, 0u) << "of " << count;
        EXPECT_EQ(fast.GetNumOfEvaluations(), count);
    }
}

// The live percentage of a tool comes from these reports: they must follow
// the work done. The SIMD blocks poll once per row of every block, so a
// count of polls overtakes the rows long before the matrix is complete.
TEST(SVMKernelMatrix, WorkReportsFollowTheValuesComputed) {
    const struct {
        const char* name;
        int perClass;
        int features;
        bool blocks;
    } cases[] = {
        // 300 features: blocks of 64 rows, so 600 rows take ten of them.
        {"SIMD blocks", 300, 300, true},
        {"sparse merge", 300, 300, false},
        // Fewer values than a thousand reports: one after every row.
        {"small", 10, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DenseBlocksGuard dense(c.blocks);
        SVMSettings settings;
        settings.SetGamma(0.01);
        testdata::DataSet data = testdata::Blobs(2, c.perClass, c.features, 2.0, 1.0, 3);
        auto set = harness::ReadDataSet(settings, data.varList, data.records);
        const std::uint64_t n = set->GetNumOfRows();
        ASSERT_EQ(n, 2u * static_cast<std::uint64_t>(c.perClass));
        MatrixWorkLog log;
        settings.SetProgressListener(&log);
        SVMKernelMatrix matrix(&settings, set.get());
        log.matrix = &matrix;
        ASSERT_TRUE(matrix.Compute().IsOK());
        EXPECT_EQ(matrix.UsedDenseBlocks(), c.blocks);

        const std::uint64_t total = n * (n + 1) / 2;
        ASSERT_FALSE(log.entries.empty());
        // At most one report per thousandth of the work, and never a gap
        // wider than that and one row's values: no stretch without news.
        EXPECT_LE(log.entries.size(), 1001u);
        const std::uint64_t widest = std::max<std::uint64_t>(total / 1000, 1) + n;
        std::uint64_t previous = 0;
        for (std::size_t k = 0; k < log.entries.size(); ++k) {
            const MatrixWorkLog::Entry& e = log.entries[k];
            EXPECT_EQ(e.stage, ZanSvm::BuildStage::KernelMatrixComputed);
            EXPECT_EQ(e.total, total);
            EXPECT_EQ(e.done, e.computed) << "report " << k << " is not the work done";
            EXPECT_GT(e.done, previous) << "report " << k;
            EXPECT_LE(e.done - previous, widest) << "report " << k;
            // 100 % only when the last value is computed.
            if (k + 1 < log.entries.size()) {
                EXPECT_LT(e.done * 100 / total, 100u) << "report " << k;
            }
            previous = e.done;
        }
        EXPECT_EQ(log.entries.back().done, total);
        EXPECT_EQ(matrix.GetNumOfEvaluations(), total);
    }
}

// The blocks, whatever the order of the rows' computation, give the whole
// Compute's bits; the diagonal is there before any row. Each row is
// computed once, when first needed, and only where the kernel and the
// values allow it (an RBF kernel, values whose squared distances stay
// finite, a matrix that is allowed to) does Compute leave rows to be
// computed.
TEST(SVMKernelMatrix, RowsOnDemandGiveTheWholeComputesBits) {
    struct Restore {
        ~Restore() { SVMKernelMatrix::SetRowsOnDemand(SVMKernelMatrix::RowsOnDemand::WherePays); }
    } restore;
    const std::size_t n = 300;
    Fixture f(static_cast<int>(n));
    SVMKernelMatrix whole(&f.settings, f.dataSet.get());
    ASSERT_TRUE(whole.Compute().IsOK());
    ASSERT_TRUE(whole.UsedDenseBlocks());
    ASSERT_FALSE(whole.IsOnDemand());

    SVMKernelMatrix::SetRowsOnDemand(SVMKernelMatrix::RowsOnDemand::Always);
    SVMKernelMatrix lazy(&f.settings, f.dataSet.get());
    lazy.AllowRowsOnDemand(true);
    ASSERT_TRUE(lazy.Compute().IsOK());
    ASSERT_TRUE(lazy.IsOnDemand());
    EXPECT_EQ(lazy.GetNumOfEvaluations(), n);
    for (std::size_t r = 0; r < n; ++r) {
        EXPECT_EQ(lazy.GetDiagonal()[r], whole.GetValues()[SVMKernelMatrix::PackedIndex(r, r)]) << r;
    }
    // Rows in a block's middle, at its end and the last, then twice.
    for (std::size_t r : {200, 127, 299, 0, 200}) lazy.EnsureRow(r);
    EXPECT_EQ(lazy.GetNumOfEvaluations(), n + 201 + 128 + 300 + 1);
    lazy.EnsureAll();
    EXPECT_EQ(std::memcmp(lazy.GetValues(), whole.GetValues(), SVMKernelMatrix::PackedSize(n) * sizeof(double)), 0);

    // A block of chosen rows evaluates to the matrix's values, also for a
    // row with more features than the block's rows hold.
    std::vector<std::uint32_t> rows;
    for (std::uint32_t s = 3; s < n; s += 7) rows.push_back(s);
    SVMDenseRowBlock block;
    ASSERT_TRUE(lazy.AssignRowBlock(rows, block));
    std::vector<double> kv(rows.size());
    for (std::size_t r : {0, 1, 150, 299}) {
        block.Evaluate(*f.dataSet->GetRow(r), 0, rows.size(), kv.data());
        for (std::size_t t = 0; t < rows.size(); ++t) {
            const std::uint64_t s = rows[t];
            const double expected = whole.GetValues()[s <= r ? SVMKernelMatrix::PackedIndex(r, s)
                                                             : SVMKernelMatrix::PackedIndex(s, r)];
            EXPECT_EQ(kv[t], expected) << r << ", " << s;
        }
    }
    EXPECT_FALSE(whole.AssignRowBlock(rows, block));

    struct Case {
        const char* what;
        SVMConst::KernelFunctionType type;
        double scale;
        bool allowed;
        SVMKernelMatrix::RowsOnDemand mode;
    };
    for (const Case& c : {Case{"not allowed", SVMConst::RBF, 1.0, false, SVMKernelMatrix::RowsOnDemand::Always},
                          Case{"never", SVMConst::RBF, 1.0, true, SVMKernelMatrix::RowsOnDemand::Never},
                          Case{"small matrix", SVMConst::RBF, 1.0, true, SVMKernelMatrix::RowsOnDemand::WherePays},
                          Case{"polynomial", SVMConst::Polynomial, 1.0, true, SVMKernelMatrix::RowsOnDemand::Always},
                          Case{"huge values", SVMConst::RBF, 1e160, true, SVMKernelMatrix::RowsOnDemand::Always}}) {
        SCOPED_TRACE(c.what);
        SVMKernelMatrix::SetRowsOnDemand(c.mode);
        Fixture g(40, c.type);
        g.settings.SetVarScaling(false);
        for (auto& record : g.data.records) {
            for (int v = 1; v < record.Size(); ++v) record.Set(v, record[v] * c.scale);
        }
        g.dataSet = harness::ReadDataSet(g.settings, g.data.varList, g.data.records);
        SVMKernelMatrix matrix(&g.settings, g.dataSet.get());
        matrix.AllowRowsOnDemand(c.allowed);
        matrix.Compute();
        EXPECT_FALSE(matrix.IsOnDemand());
        EXPECT_EQ(matrix.GetDiagonal(), nullptr);
        EXPECT_EQ(matrix.GetNumOfEvaluations(), 40u * 41u / 2u);
        EXPECT_EQ(g.dataSet->GetNumOfRows(), 40u);
    }
}

}  // namespace

// Rows of a square matrix taken together give each row's value as it is
// alone, bit for bit (each sum in the same order), for every batch size.
TEST(SVMFoldFunction, RowsAtOnceEqualRowsOneByOne) {
    constexpr std::size_t n = 37;
    std::vector<double> square(n * n);
    for (std::size_t k = 0; k < square.size(); ++k) square[k] = 3.1 * std::sin(0.37 * static_cast<double>(k * k % 101));
    SVMFoldFunction f;
    for (std::uint32_t r = 1; r < n; r += 2) {
        f.rows.push_back(r);
        f.coef.push_back(std::cos(static_cast<double>(r)) * 1e3 + 1e-7 * r);
    }
    f.bias = -0.123456789;
    for (std::size_t count = 1; count <= SVMFoldFunction::kRowsAtOnce; ++count) {
        const double* rows[SVMFoldFunction::kRowsAtOnce];
        for (std::size_t k = 0; k < count; ++k) rows[k] = square.data() + (5 * k + 3) * n;
        double out[SVMFoldFunction::kRowsAtOnce];
        f.At(rows, count, out);
        for (std::size_t k = 0; k < count; ++k) {
            const double alone = f.At(rows[k]);
            EXPECT_EQ(std::memcmp(&out[k], &alone, sizeof(double)), 0) << count << ", " << k;
        }
    }
}
