// The support expansion scores one way: a record's outputs all at once, one
// output alone and the rows of the packed kernel matrix give the same sums
// bit for bit, with the SIMD copy and without it (RBF within the vector
// exp's rounding).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/SVMDataRow.h"
#include "data/SVMDataSet.h"
#include "interface/SVMSettings.h"
#include "kernel/SVMDenseRowBlock.h"
#include "kernel/SVMKernelHolder.h"
#include "kernel/SVMKernelMatrix.h"
#include "kernel/SVMSupportExpansion.h"
#include "support/TrainingHarness.h"
#include "zancommonr/ZanCatVar.h"
#include "zancommonr/ZanContVar.h"

namespace {

struct Kernel {
    const char* name;
    SVMConst::KernelFunctionType type;
    double gamma;
    double coef0;
};

const Kernel kKernels[] = {
    {"linear", SVMConst::Linear, 1.0, 0.0},
    {"polynomial", SVMConst::Polynomial, 0.3, 1.0},
    {"rbf", SVMConst::RBF, 0.5, 0.0},
    {"sigmoid", SVMConst::Sigmoid, 0.2, -0.5},
};

struct Fixture {
    SVMSettings settings;
    ZanVarList varList;
    std::vector<ZanCommon::Record> records;
    std::unique_ptr<SVMDataSet> set;

    // predictors > 5: that many, each non-zero with probability 0.04, rows
    // too sparse for the SIMD copy.
    explicit Fixture(const Kernel& k, int predictors = 5) {
        settings.SetKernelType(k.type);
        settings.SetGamma(k.gamma);
        settings.SetBias(k.coef0);
        settings.SetDegree(3);
        settings.SetVarScaling(false);
        varList.Add(std::make_unique<ZanCatVar>("class", ZanRole::Target, std::vector<std::string>{"a", "b"}, false));
        for (int p = 0; p < predictors; ++p) {
            varList.Add(std::make_unique<ZanContVar>("x" + std::to_string(p), ZanRole::Predictor, -4.0, 4.0));
        }
        std::mt19937 rng(7);
        std::normal_distribution<double> value(0.0, 1.3);
        for (int r = 0; r < 150; ++r) {
            std::vector<double> v{static_cast<double>(r % 2)};
            for (int p = 0; p < predictors; ++p) {
                const bool zero = predictors > 5 ? rng() % 25 != 0 : p == r % 5;
                v.push_back(zero ? 0.0 : std::max(-4.0, std::min(4.0, value(rng))));
            }
            records.emplace_back(v);
        }
        set = harness::ReadDataSet(settings, varList, records);
    }

    // Three outputs over every other row (75: more than one batch of
    // merges, the last one short); each row has terms in one or two of
    // them, as a support vector of three classes has in its pairs. With
    // single, one output and one term a row, as a regressor has.
    void Expand(SVMSupportExpansion& e, bool single) const {
        e.Begin(settings, *set, single ? 1u : 3u);
        for (std::uint32_t r = 1; r < set->GetNumOfRows(); r += 2) {
            e.AddRow(r);
            e.AddTerm(Output(r), Weight(r));
            if (!single && r % 4 == 1) e.AddTerm((r + 1) % 3, 1.0 / r);
        }
        e.SetBias(0, 0.5);
        if (!single) e.SetBias(2, -1.25);
        e.Finish(settings);
    }
    std::uint32_t outputs = 3;
    std::uint32_t Output(std::uint32_t r) const { return outputs == 1 ? 0u : r % 3; }
    static double Weight(std::uint32_t r) { return 0.25 * r - 3.0; }
};

TEST(SVMSupportExpansion, EveryWayGivesTheSameSums) {
    for (const bool single : {false, true}) {
        for (const Kernel& k : kKernels) {
            SCOPED_TRACE(std::string(k.name) + (single ? ", one output" : ", three outputs"));
            Fixture f(k);
            f.outputs = single ? 1u : 3u;
            const std::uint32_t m = f.outputs;
            SVMSupportExpansion fast;
            f.Expand(fast, single);
            SVMSupportExpansion plain;
            SVMDenseRowBlock::SetEnabled(false);
            f.Expand(plain, single);
            SVMDenseRowBlock::SetEnabled(true);
            EXPECT_TRUE(fast.HasVectorKernels());
            EXPECT_FALSE(plain.HasVectorKernels());
            ASSERT_EQ(fast.GetNumOfRows(), f.set->GetNumOfRows() / 2);
            ASSERT_EQ(fast.GetNumOfOutputs(), m);

            // The terms summed by hand, in row order, then the bias.
            SVMKernelGuard kernel(f.settings);
            const std::size_t n = f.set->GetNumOfRows();
            std::vector<double> packed(SVMKernelMatrix::PackedSize(n));
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t j = 0; j <= i; ++j) {
                    packed[SVMKernelMatrix::PackedIndex(i, j)] = kernel(*f.set->GetRow(i), *f.set->GetRow(j));
                }
            }
            std::vector<double> matrixValues(m * n);
            // Blocks of rows as the modelers take them, the last one short.
            for (std::size_t r0 = 0; r0 < n; r0 += 8) {
                plain.MatrixDecisionValues(packed.data(), r0, std::min(n, r0 + 8), matrixValues.data() + m * r0);
            }
            for (std::size_t x = 0; x < n; ++x) {
                const SVMDataRow& row = *f.set->GetRow(x);
                double expected[3] = {0.0, 0.0, 0.0};
                for (std::uint32_t r = 1; r < n; r += 2) {
                    const double kv = kernel(row, *f.set->GetRow(r));
                    expected[f.Output(r)] += Fixture::Weight(r) * kv;
                    if (!single && r % 4 == 1) expected[(r + 1) % 3] += 1.0 / r * kv;
                }
                expected[0] += 0.5;
                if (!single) expected[2] += -1.25;
                double p[3], v[3];
                plain.DecisionValues(row, p);
                fast.DecisionValues(row, v);
                for (std::uint32_t o = 0; o < m; ++o) {
                    const std::string where = "row " + std::to_string(x) + ", output " + std::to_string(o);
                    EXPECT_EQ(p[o], expected[o]) << where;
                    EXPECT_EQ(plain.DecisionValue(row, o), p[o]) << where;
                    EXPECT_EQ(matrixValues[m * x + o], p[o]) << where;
                    EXPECT_EQ(fast.DecisionValue(row, o), v[o]) << where;
                    if (k.type == SVMConst::RBF) {
                        EXPECT_NEAR(v[o], p[o], 1e-12 * std::max(1.0, std::fabs(p[o]))) << where;
                    } else {
                        EXPECT_EQ(v[o], p[o]) << where;
                    }
                }
            }
        }
    }
}

// Sparse rows take the groups over column masks: the same sums as the
// merges, bit for bit, for every kernel.
TEST(SVMSupportExpansion, SparseRowsThroughTheGroupsGiveTheMergesSums) {
    for (const bool single : {false, true}) {
        for (const Kernel& k : kKernels) {
            SCOPED_TRACE(std::string(k.name) + (single ? ", one output" : ", three outputs"));
            Fixture f(k, 130);
            f.outputs = single ? 1u : 3u;
            SVMSupportExpansion fast;
            f.Expand(fast, single);
            SVMSupportExpansion plain;
            SVMDenseRowBlock::SetEnabled(false);
            f.Expand(plain, single);
            SVMDenseRowBlock::SetEnabled(true);
            EXPECT_FALSE(fast.HasVectorKernels());
            EXPECT_TRUE(fast.HasSparseGroups());
            EXPECT_FALSE(plain.HasSparseGroups());
            for (std::size_t x = 0; x < f.set->GetNumOfRows(); ++x) {
                double p[3], v[3];
                plain.DecisionValues(*f.set->GetRow(x), p);
                fast.DecisionValues(*f.set->GetRow(x), v);
                for (std::uint32_t o = 0; o < f.outputs; ++o) {
                    EXPECT_EQ(std::memcmp(&v[o], &p[o], sizeof(double)), 0)
                        << "row " << x << ", output " << o << ": " << v[o] << " " << p[o];
                }
            }
        }
    }
}

TEST(SVMSupportExpansion, ClearedOrRestartedLeavesNothingBehind) {
    Fixture f(kKernels[2]);
    SVMSupportExpansion e;
    f.Expand(e, false);
    e.Begin(f.settings, *f.set, 1u);
    e.SetBias(0, 2.0);
    e.Finish(f.settings);
    double v = 0.0;
    e.DecisionValues(*f.set->GetRow(0), &v);
    EXPECT_EQ(v, 2.0) << "no rows: the bias alone";
    EXPECT_EQ(e.GetNumOfRows(), 0u);
    e.Clear();
    EXPECT_EQ(e.GetNumOfOutputs(), 0u);
    EXPECT_FALSE(e.HasVectorKernels());
    EXPECT_FALSE(e.HasSparseGroups());
}

}  // namespace
