#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/VectorPrimitives.h"

namespace {

using Idx = std::vector<std::int32_t>;
using Val = std::vector<double>;

struct Sparse {
    Idx indices;
    Val values;
};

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
const Sparse kEmpty;

TEST(VectorPrimitives, SparseWorkedExample) {
    EXPECT_DOUBLE_EQ(Dot(kX, kY), 8.0);
    EXPECT_DOUBLE_EQ(Dot(kY, kX), 8.0);
    EXPECT_DOUBLE_EQ(Distance(kX, kY), 6.0);
    EXPECT_DOUBLE_EQ(Distance(kY, kX), 6.0);
    // One list empty: the other's tail must still be summed.
    EXPECT_DOUBLE_EQ(Distance(kX, kEmpty), 5.0);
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
    const Sparse b{{-3, 2, 7, 9}, {1, 1, 2, 1}};
    EXPECT_DOUBLE_EQ(Dot(a, b), 2 + 10);
    EXPECT_DOUBLE_EQ(Distance(a, b), 1 + 9 + 1 + 9 + 1);
}

TEST(VectorPrimitives, DenseWithShorterSecondVectorReadsItAsZero) {
    EXPECT_DOUBLE_EQ(Dot({1, 2, 3}, {4}), 4.0);
    EXPECT_DOUBLE_EQ(Distance({1, 2, 3}, {4}), 9 + 4 + 9);
}

TEST(VectorPrimitives, LengthsBoundTheWalk) {
    // Only the first entry of each counts: the rest lies beyond the lengths given.
    const Idx xi{0, 1};
    const Val xv{2, 3};
    EXPECT_DOUBLE_EQ(SparseDot(xi.data(), xv.data(), 1, xi.data(), xv.data(), 1), 4.0);
    EXPECT_DOUBLE_EQ(SparseSquaredDistance(xi.data(), xv.data(), 2, xi.data(), xv.data(), 1), 9.0);
    EXPECT_DOUBLE_EQ(DenseDot(xv.data(), 1, xv.data(), 2), 4.0);
}

}  // namespace
