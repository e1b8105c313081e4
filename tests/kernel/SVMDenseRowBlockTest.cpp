// The SIMD kernels against the sparse merge, bit for bit on every
// instruction set this processor runs: in the kernel matrix and in scoring
// blocks.

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/SVMKernelBlockCore.h"
#include "data/SVMDataRow.h"
#include "data/SVMDataSet.h"
#include "interface/SVMSettings.h"
#include "kernel/SVMDenseRowBlock.h"
#include "kernel/SVMKernelHolder.h"
#include "kernel/SVMKernelMatrix.h"
#include "support/TrainingHarness.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"

namespace {

// Compares the bytes, not the values: == would let 0.0 pass for -0.0 and would reject two
// identical NaNs, while memcmp accepts only the same bit pattern.
void ExpectKernelValue(double fast, double plain, const std::string& where) {
    EXPECT_EQ(std::memcmp(&fast, &plain, sizeof fast), 0) << where << ": " << fast << " vs " << plain;
}

// Restores dispatch to every instruction set however a test ends.
struct TargetGuard {
    // A failing ASSERT macro returns from the test function at once, so a reset written as the
    // last statement could be skipped; a destructor runs on that path too.
    ~TargetGuard() { SVMKernelBlockCore::UseTarget(0); }
};

// Records of a class (two categories), `continuous` predictors and
// `categorical` predictors of `categories` categories each; a categorical
// predictor puts one entry in its block of columns, so rows with many of
// them are sparse.
struct Shape {
    const char* name;
    int rows;
    int continuous;
    int categorical;
    int categories;
    bool dense;  // whether the SIMD blocks are expected
};

// Each record holds its values in the order in which the variables were added to varList: the
// class, then the continuous, then the categorical predictors.
struct Data {
    ZanVarList varList;
    std::vector<ZanCommon::Record> records;
};

// The generator is seeded by the caller, so the same shape and seed give the same records on each
// call within a build, and the kernels are compared on equal data.
Data Make(const Shape& s, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> value(0.0, 1.5);
    std::uniform_int_distribution<int> category(0, s.categories - 1);
    Data d;
    d.varList.Add(std::make_unique<ZanCatVar>("class", ZanRole::Target, std::vector<std::string>{"a", "b"}, false));
    for (int p = 0; p < s.continuous; ++p) {
        d.varList.Add(std::make_unique<ZanContVar>("x" + std::to_string(p), ZanRole::Predictor, -6.0, 6.0));
    }
    std::vector<std::string> names;
    for (int c = 0; c < s.categories; ++c) names.push_back("c" + std::to_string(c));
    for (int p = 0; p < s.categorical; ++p) {
        d.varList.Add(std::make_unique<ZanCatVar>("g" + std::to_string(p), ZanRole::Predictor, names, false));
    }
    for (int r = 0; r < s.rows; ++r) {
        // The class alternates with the row number, so both categories occur from two rows on.
        std::vector<double> v{static_cast<double>(r % 2)};
        // Drawn values are clamped to the range declared for the variable above, -6 to 6, which is
        // four standard deviations of 1.5.
        for (int p = 0; p < s.continuous; ++p) v.push_back(std::max(-6.0, std::min(6.0, value(rng))));
        // A categorical value is the index of its category, from 0 to categories - 1, stored as a
        // double.
        for (int p = 0; p < s.categorical; ++p) v.push_back(category(rng));
        d.records.emplace_back(v);
    }
    return d;
}

struct Kernel {
    const char* name;
    SVMConst::KernelFunctionType type;
    double gamma;
    double coef0;
    int degree;
};

const Kernel kKernels[] = {
    {"linear", SVMConst::Linear, 1.0, 0.0, 3},
    {"polynomial", SVMConst::Polynomial, 0.3, 1.0, 3},
    {"rbf", SVMConst::RBF, 0.5, 0.0, 3},
    // Exponents beyond the vector exp's range: subnormal and zero values.
    {"rbf, underflowing", SVMConst::RBF, 90.0, 0.0, 3},
    {"sigmoid", SVMConst::Sigmoid, 0.2, -0.5, 3},
};

// The additive constant coef0 goes in through SetBias; every kernel sets all four parameters,
// whether its formula uses them or not.
SVMSettings Settings(const Kernel& k) {
    SVMSettings s;
    s.SetKernelType(k.type);
    s.SetGamma(k.gamma);
    s.SetBias(k.coef0);
    s.SetDegree(k.degree);
    return s;
}

}  // namespace

// For each shape, kernel and instruction set the whole matrix is computed anew and each stored
// value is compared with the kernel evaluated directly on the two sparse rows. The shapes lie on
// both sides of the density threshold: 6 of 14 columns is about one in 2.3, 4 of 301 about one in
// 75.
TEST(SVMDenseRowBlock, KernelMatrixEqualsTheMergeOnEveryInstructionSet) {
    const Shape shapes[] = {
        {"dense, 8 features", 97, 8, 0, 1, true},
        // 300 columns: the rows span several blocks.
        {"dense, 300 features", 150, 300, 0, 1, true},
        // 2 + 4 of 14 columns set: absent features in the blocks.
        {"sparse above the threshold", 90, 2, 4, 3, true},
        // 1 + 3 of 301 columns set: below one in 8 x 8 lanes.
        {"sparse below the threshold", 90, 1, 3, 100, false},
    };
    TargetGuard restore;
    const std::vector<std::int64_t> targets = SVMKernelBlockCore::AvailableTargets();
    ASSERT_FALSE(targets.empty());
    for (const Shape& shape : shapes) {
        for (const Kernel& kernel : kKernels) {
            SVMSettings settings = Settings(kernel);
            Data data = Make(shape, 3);
            auto set = harness::ReadDataSet(settings, data.varList, data.records);
            ASSERT_EQ(set->GetNumOfRows(), static_cast<std::size_t>(shape.rows));
            SVMKernelGuard plain(settings);
            for (std::int64_t target : targets) {
                // The target is chosen before the matrix is made, so that Compute runs on it.
                SVMKernelBlockCore::UseTarget(target);
                const std::string where =
                    std::string(shape.name) + ", " + kernel.name + ", " + SVMKernelBlockCore::TargetName(target);
                SVMKernelMatrix matrix(&settings, set.get());
                ASSERT_TRUE(matrix.Compute().IsOK()) << where;
                // Without this check a matrix that fell back to the merge would be compared with
                // the merge itself, and the test would pass without having run a SIMD block.
                EXPECT_EQ(matrix.UsedDenseBlocks(), shape.dense) << where;
                const std::uint64_t n = set->GetNumOfRows();
                // Only the lower triangle with the diagonal is evaluated: 97 rows take 97 * 98 / 2
                // = 4753 evaluations.
                EXPECT_EQ(matrix.GetNumOfEvaluations(), n * (n + 1) / 2) << where;
                for (std::size_t i = 0; i < n; ++i) {
                    // j stops at i because the packed storage is read here as a lower triangle.
                    for (std::size_t j = 0; j <= i; ++j) {
                        ExpectKernelValue(matrix.GetValues()[SVMKernelMatrix::PackedIndex(i, j)],
                                          plain(*set->GetRow(i), *set->GetRow(j)),
                                          where + ", (" + std::to_string(i) + ", " + std::to_string(j) + ")");
                    }
                }
            }
        }
    }
}

TEST(SVMDenseRowBlock, EveryRangeAndRowsReachingPastTheBlockEqualTheMerge) {
    // 13 rows of up to 5 features, some absent; x reaches past the block.
    std::vector<SVMDataRow> rows(13);
    // Feature f is absent where r + f is divisible by 3: row 0 holds features 1, 2 and 4, row 4
    // holds 0, 1, 3 and 4. Counting f upwards keeps the indices ascending, as a merge of two
    // sparse rows needs.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::int32_t f = 0; f < 5; ++f) {
            if ((r + static_cast<std::size_t>(f)) % 3 == 0) continue;
            rows[r].indices.push_back(f);
            rows[r].values.push_back(0.37 * static_cast<double>(r) - 0.91 * f + 0.1);
        }
    }
    SVMDataRow empty;
    SVMDataRow beyond;
    // Indices 6 and 9 have no column in the block. They add nothing to a dot product, but in the
    // RBF kernel they add 2.0² + 0.75² = 4.5625 to every squared distance.
    beyond.indices = {1, 4, 6, 9};
    beyond.values = {0.5, -1.25, 2.0, 0.75};
    std::vector<const SVMDataRow*> pointers;
    // The pointers refer to elements of rows, which must not be resized from here on.
    for (const SVMDataRow& r : rows) pointers.push_back(&r);
    TargetGuard restore;
    for (std::int64_t target : SVMKernelBlockCore::AvailableTargets()) {
        SVMKernelBlockCore::UseTarget(target);
        for (const Kernel& kernel : kKernels) {
            SVMSettings settings = Settings(kernel);
            SVMKernelGuard plain(settings);
            SVMDenseRowBlock block;
            ASSERT_TRUE(block.Assign(settings, pointers)) << kernel.name;
            ASSERT_EQ(block.GetNumOfFeatures(), 5u);
            const std::string where = std::string(kernel.name) + ", " + SVMKernelBlockCore::TargetName(target);
            // Row 4 is also in the block, so some ranges compare a row with itself, at distance
            // zero.
            for (const SVMDataRow* x : {&empty, &beyond, &rows[4]}) {
                for (std::size_t first = 0; first < rows.size(); ++first) {
                    // last is exclusive. All 13 * 14 / 2 = 91 non-empty ranges are tried, so they
                    // start and end at every row position.
                    for (std::size_t last = first + 1; last <= rows.size(); ++last) {
                        // One element more than the range needs, as a sentinel: for rows 3 to 8
                        // the results fill out[0] to out[4], and out[5] must still be -7.
                        std::vector<double> out(last - first + 1, -7.0);
                        block.Evaluate(*x, first, last, out.data());
                        for (std::size_t r = first; r < last; ++r) {
                            ExpectKernelValue(out[r - first], plain(*x, rows[r]),
                                              where + ", rows " + std::to_string(first) + " to " +
                                                  std::to_string(last));
                        }
                        EXPECT_EQ(out.back(), -7.0) << where << ": written past the range";
                    }
                }
            }
        }
    }
}

TEST(SVMDenseRowBlock, ThresholdAndWhatIsNotCopied) {
    const std::uint64_t lanes = std::min<std::uint64_t>(SVMKernelBlockCore::Lanes(), 4);
    ASSERT_GE(lanes, 1u);
    // Blocks from one entry in 8 x lanes cells on (lanes counted up to four
    // only); a model's copy from one in 6.
    const std::uint64_t cells = 8 * lanes * 100;
    // Both limits are inclusive. With four lanes there are 3200 cells, 100 by 32: 100 entries are
    // exactly one in 32 and pass, 99 do not.
    EXPECT_TRUE(SVMKernelBlockCore::IsWorthBlocks(100, 100, cells / 100));
    EXPECT_FALSE(SVMKernelBlockCore::IsWorthBlocks(99, 100, cells / 100));
    EXPECT_TRUE(SVMKernelBlockCore::IsWorthCopy(100, 100, 6));
    EXPECT_FALSE(SVMKernelBlockCore::IsWorthCopy(100, 100, 7));
    // With no cells at all, a bare comparison of entries against cells would hold, so an empty
    // block has to be refused explicitly.
    EXPECT_FALSE(SVMKernelBlockCore::IsWorthBlocks(0, 0, 0));
    EXPECT_FALSE(SVMKernelBlockCore::IsWorthBlocks(10, 10, 0));

    SVMDataRow a;
    a.indices = {0, 1};
    a.values = {1.0, 2.0};
    SVMDenseRowBlock block;
    SVMSettings settings;
    settings.SetKernelType(static_cast<SVMConst::KernelFunctionType>(7));
    EXPECT_FALSE(block.Assign(settings, {&a})) << "unknown kernel type";
    settings.SetKernelType(SVMConst::RBF);
    // The same block object is used again after a refused Assign.
    EXPECT_TRUE(block.Assign(settings, {&a}));
    // The switch is static and outlives this test. The checks up to the reset are EXPECT macros,
    // which continue after a failure, so the reset is still reached.
    SVMDenseRowBlock::SetEnabled(false);
    EXPECT_FALSE(block.Assign(settings, {&a})) << "switched off";
    // The block held one row from the Assign that succeeded; a refused Assign must not leave it
    // there.
    EXPECT_EQ(block.GetNumOfRows(), 0u);
    SVMDenseRowBlock::SetEnabled(true);
}
