/*
 * Checks sparse and dense dot products and squared distances, their many-rows-at-once forms, and
 * the batched kernels on every available target. Hand-worked sums come first; then two plain merge
 * loops defined here serve as the reference for random rows. The batched kernels are compared with
 * the one-pair functions, which an earlier test ties to those plain loops. Comparison there is by
 * bit pattern, so even a different order of additions can fail a test. Output arrays hold one
 * element more than requested, to show writes past the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/ModelArithmetic.h"
#include "core/SVMExp.h"
#include "core/SVMKernelBlockCore.h"
#include "core/VectorPrimitives.h"

namespace {

using Idx = std::vector<std::int32_t>;
using Val = std::vector<double>;

// Parallel arrays: values[k] belongs to column indices[k]. The merges need the indices in strictly
// ascending order.
struct Sparse {
    Idx indices;
    Val values;
};

// Only the index count is passed as the length, so values must hold at least as many elements as
// indices.
double Dot(const Sparse& x, const Sparse& y) {
    return SparseDot(x.indices.data(), x.values.data(), x.indices.size(), y.indices.data(), y.values.data(),
                     y.indices.size());
}

double Distance(const Sparse& x, const Sparse& y) {
    return SparseSquaredDistance(x.indices.data(), x.values.data(), x.indices.size(), y.indices.data(), y.values.data(),
                                 y.indices.size());
}

double Dot(const Val& x, const Val& y) { return DenseDot(x.data(), x.size(), y.data(), y.size()); }

double Distance(const Val& x, const Val& y) { return DenseSquaredDistance(x.data(), x.size(), y.data(), y.size()); }

// x = {0: 1, 3: 2}, y = {3: 4, 5: 1}: <x, y> = 8, |x - y|^2 = 1 + 4 + 1 = 6.
const Sparse kX{{0, 3}, {1, 2}};
const Sparse kY{{3, 5}, {4, 1}};
// With no elements, data() may be null, so a length of zero must keep the functions from reading
// through it.
const Sparse kEmpty;

TEST(VectorPrimitives, SparseWorkedExample) {
    EXPECT_DOUBLE_EQ(Dot(kX, kY), 8.0);
    EXPECT_DOUBLE_EQ(Dot(kY, kX), 8.0);
    EXPECT_DOUBLE_EQ(Distance(kX, kY), 6.0);
    EXPECT_DOUBLE_EQ(Distance(kY, kX), 6.0);
    // One list empty: the other's tail must still be summed.
    EXPECT_DOUBLE_EQ(Distance(kX, kEmpty), 5.0);
    // 16 + 1. Here the leftover tail belongs to the second list, where the line above leaves one
    // in the first.
    EXPECT_DOUBLE_EQ(Distance(kEmpty, kY), 17.0);
    EXPECT_DOUBLE_EQ(Dot(kX, kEmpty), 0.0);
}

TEST(VectorPrimitives, SparseMatchesDense) {
    // Dense forms of x and y over columns 0..5.
    const Val dx{1, 0, 0, 2, 0, 0};
    const Val dy{0, 0, 0, 4, 0, 1};
    EXPECT_DOUBLE_EQ(Dot(dx, dy), 8.0);
    EXPECT_DOUBLE_EQ(Distance(dx, dy), 6.0);
    // Negative and interleaved indices use signed comparison.
    const Sparse a{{-3, 1, 7}, {2, 3, 5}};
    // Columns -3 and 7 are shared, giving 2*1 + 5*2 for the dot product. The distance adds the
    // unshared columns 1, 2 and 9 as plain squares between and after the shared ones.
    const Sparse b{{-3, 2, 7, 9}, {1, 1, 2, 1}};
    EXPECT_DOUBLE_EQ(Dot(a, b), 2 + 10);
    EXPECT_DOUBLE_EQ(Distance(a, b), 1 + 9 + 1 + 9 + 1);
}

TEST(VectorPrimitives, DenseWithShorterSecondVectorReadsItAsZero) {
    EXPECT_DOUBLE_EQ(Dot({1, 2, 3}, {4}), 4.0);
    // (1 - 4)^2 = 9, then 2^2 and 3^2 against the absent elements.
    EXPECT_DOUBLE_EQ(Distance({1, 2, 3}, {4}), 9 + 4 + 9);
}

TEST(VectorPrimitives, LengthsBoundTheWalk) {
    // Only the first entry of each counts: the rest lies beyond the lengths given.
    const Idx xi{0, 1};
    const Val xv{2, 3};
    // Reading the second entries too would give 4 + 9 = 13.
    EXPECT_DOUBLE_EQ(SparseDot(xi.data(), xv.data(), 1, xi.data(), xv.data(), 1), 4.0);
    // The first entries cancel, and the second entry of x has no partner within the length given
    // for y, so it adds 3^2.
    EXPECT_DOUBLE_EQ(SparseSquaredDistance(xi.data(), xv.data(), 2, xi.data(), xv.data(), 1), 9.0);
    EXPECT_DOUBLE_EQ(DenseDot(xv.data(), 1, xv.data(), 2), 4.0);
}

// The merges are branch-free; these are the plain ones they must equal.
double PlainDot(const Sparse& x, const Sparse& y) {
    double sum = 0.0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < x.indices.size() && j < y.indices.size()) {
        if (x.indices[i] == y.indices[j]) {
            sum += y.values[j++] * x.values[i++];
        } else if (x.indices[i] < y.indices[j]) {
            ++i;
        } else {
            ++j;
        }
    }
    return sum;
}

// Unmatched entries count as differences from zero, so each adds its own square. Terms are added
// in ascending column order, and the bitwise comparison depends on that order.
double PlainDistance(const Sparse& x, const Sparse& y) {
    double sum = 0.0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < x.indices.size() && j < y.indices.size()) {
        if (x.indices[i] == y.indices[j]) {
            const double d = x.values[i++] - y.values[j++];
            sum += d * d;
        } else if (x.indices[i] > y.indices[j]) {
            sum += y.values[j] * y.values[j];
            ++j;
        } else {
            sum += x.values[i] * x.values[i];
            ++i;
        }
    }
    // At most one of these two loops has work, since the merge ends once a list is exhausted. For
    // kX and kY the merge adds 1 and 4, then the tail of y adds 1.
    for (; i < x.indices.size(); ++i) sum += x.values[i] * x.values[i];
    for (; j < y.indices.size(); ++j) sum += y.values[j] * y.values[j];
    return sum;
}

// Stricter than ==, which treats 0.0 and -0.0 as equal.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Random rows of 0 to 12 entries over 20 columns, -0.0 among the values.
std::vector<Sparse> RandomRows(std::size_t count) {
    // The fixed seed gives the same rows on each run with a given standard library, so a failure
    // can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-3.0, 3.0);
    std::vector<Sparse> rows(count);
    for (Sparse& r : rows) {
        // Used as a chance out of 20 for each column, so it is the average number of entries kept.
        // A length of 0 gives an empty row.
        const auto length = static_cast<std::uint32_t>(rng() % 13);
        // Walking the columns upwards keeps the indices sorted and free of duplicates, as the
        // merges require.
        for (std::int32_t c = 0; c < 20; ++c) {
            if (rng() % 20 >= length) continue;
            r.indices.push_back(c);
            r.values.push_back(rng() % 7 == 0 ? -0.0 : value(rng));
        }
    }
    return rows;
}

TEST(VectorPrimitives, BranchFreeMergesEqualThePlainOnesBitForBit) {
    const std::vector<Sparse> rows = RandomRows(40);
    for (const Sparse& x : rows) {
        for (const Sparse& y : rows) {
            EXPECT_TRUE(SameBits(Dot(x, y), PlainDot(x, y)));
            EXPECT_TRUE(SameBits(Distance(x, y), PlainDistance(x, y)));
        }
    }
}

// Four merges at a time, ending at different steps, then the rest one by one.
TEST(VectorPrimitives, SeveralMergesAtOnceEqualOneAtATime) {
    const std::vector<Sparse> rows = RandomRows(23);
    // The views are built from pointers into rows, so rows must stay alive and unchanged while
    // they are in use.
    std::vector<SparseRowView> views;
    for (const Sparse& r : rows) views.push_back({r.indices.data(), r.values.data(), r.indices.size()});
    for (const Sparse& x : {rows[0], rows[5], kEmpty}) {
        // With groups of four, 7 is one group and three left over, 23 is five groups and three
        // left over, and 0 must write nothing at all.
        for (const std::size_t count : {0u, 1u, 4u, 7u, 23u}) {
            std::vector<double> out(count + 1, -7.0);
            SparseSquaredDistances(x.indices.data(), x.values.data(), x.indices.size(), views.data(), count,
                                   out.data());
            std::vector<double> dots(count + 1, -7.0);
            SparseDots(x.indices.data(), x.values.data(), x.indices.size(), views.data(), count, dots.data());
            for (std::size_t r = 0; r < count; ++r) {
                EXPECT_TRUE(SameBits(out[r], PlainDistance(x, rows[r]))) << "row " << r << " of " << count;
                EXPECT_TRUE(SameBits(dots[r], PlainDot(x, rows[r]))) << "row " << r << " of " << count;
            }
            EXPECT_EQ(out[count], -7.0) << "written past the rows";
            EXPECT_EQ(dots[count], -7.0) << "written past the rows";
        }
    }
}

// The batched kernels against the scalar kernels of one pair at a time, on
// every instruction set, for counts below, at and beyond a batch of merges
// and of vector lanes.
TEST(VectorPrimitives, BatchedKernelsEqualTheScalarKernelsBitForBit) {
    struct Case {
        std::int32_t type;
        double gamma;
        double coef0;
        std::int32_t degree;
    };
    // The two RBF widths reach different parts of the exponential: a squared distance of 20 gives
    // exp(-1) with gamma 0.05 but exp(-140) with gamma 7.
    const Case cases[] = {
        {SVMKernelBlockCore::Linear, 1.0, 0.0, 0},
        {SVMKernelBlockCore::Polynomial, 0.3, 1.0, 3},
        {SVMKernelBlockCore::RBF, 0.05, 0.0, 0},
        {SVMKernelBlockCore::RBF, 7.0, 0.0, 0},
        {SVMKernelBlockCore::Sigmoid, 0.2, -0.5, 0},
    };
    const std::vector<Sparse> rows = RandomRows(150);
    std::vector<SparseRowView> views;
    for (const Sparse& r : rows) views.push_back({r.indices.data(), r.values.data(), r.indices.size()});
    for (const std::int64_t target : SVMKernelBlockCore::AvailableTargets()) {
        // The choice outlasts this iteration, so another target is selected once the loops are
        // done.
        SVMKernelBlockCore::UseTarget(target);
        for (const Case& c : cases) {
            for (const Sparse& x : {rows[3], rows[77], kEmpty}) {
                for (const std::size_t count : {1u, 3u, 63u, 64u, 65u, 150u}) {
                    std::vector<double> out(count + 1, -7.0);
                    SVMKernelBlockCore::EvaluateMerge(c.type, c.gamma, c.coef0, c.degree, x.indices.data(),
                                                      x.values.data(), x.indices.size(), views.data(), count,
                                                      out.data());
                    for (std::size_t r = 0; r < count; ++r) {
                        // The dot product is the starting point for all types but RBF, which
                        // replaces it. For a polynomial with a dot product of 8, 8 * 0.3 + 1 =
                        // 3.4, and its cube is 39.304.
                        double expected = Dot(x, rows[r]);
                        if (c.type == SVMKernelBlockCore::RBF) {
                            // SVMExp rather than std::exp: the results must agree in the last bit,
                            // so both sides need the same exponential.
                            expected = SVMExp(-(Distance(x, rows[r]) * c.gamma));
                        } else if (c.type == SVMKernelBlockCore::Polynomial) {
                            expected = IntegerPower(expected * c.gamma + c.coef0, c.degree);
                        } else if (c.type == SVMKernelBlockCore::Sigmoid) {
                            expected = std::tanh(expected * c.gamma + c.coef0);
                        }
                        EXPECT_TRUE(SameBits(out[r], expected))
                            << SVMKernelBlockCore::TargetName(target) << ", type " << c.type << ", row " << r
                            << " of " << count;
                    }
                    EXPECT_EQ(out[count], -7.0) << "written past the rows";
                }
            }
        }
    }
    SVMKernelBlockCore::UseTarget(0);
    // Starting from -7.0 shows that the zero for an unknown type is really written, not left over
    // from the array's initial content.
    std::vector<double> out(2, -7.0);
    SVMKernelBlockCore::EvaluateMerge(-1, 1.0, 0.0, 0, rows[0].indices.data(), rows[0].values.data(),
                                      rows[0].indices.size(), views.data(), 1, out.data());
    EXPECT_TRUE(SameBits(out[0], 0.0)) << "an unknown type gives zeros";
    EXPECT_EQ(out[1], -7.0);
}

}  // namespace
