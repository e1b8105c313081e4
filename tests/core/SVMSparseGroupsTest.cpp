/*
 * Checks sparse rows packed into groups against the plain merge of two index lists, which serves
 * as the reference. Rows own their data and hand out views; the groups are assigned from those
 * views, a query is set against the groups, and only then are sums or kernel values asked for over
 * a half-open range of rows. Results land from the start of the output buffer, so row r of a range
 * is found at r minus the range's first row. A second test covers input that is refused and a
 * query object that is used again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/SVMKernelBlockCore.h"
#include "core/SVMSparseGroups.h"
#include "core/VectorPrimitives.h"

namespace {

// View only borrows: its pointers go stale once the row's vectors grow or the row is destroyed, so
// a Row has to stay put for as long as its views are in use.
struct Row {
    std::vector<std::int32_t> indices;
    std::vector<double> values;
    SparseRowView View() const { return {indices.data(), values.data(), indices.size()}; }
};

// Stricter than ==, since 0.0 and -0.0 differ here, yet a NaN matches a NaN of the same bits. The
// infinite entries need that: a row holding kInf at column 7, measured against itself, gives inf -
// inf.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const double kInf = std::numeric_limits<double>::infinity();

// Rows that make the masks and the lanes meet their edges: empty rows,
// disjoint and identical rows, explicit zeros, -0.0, negative values,
// infinities, columns at the word boundaries 63/64/65 and 127/128, and
// wide rows of hundreds of entries.
std::vector<Row> EdgeRows() {
    std::vector<Row> rows = {
        {},
        {{0}, {1.5}},
        {{0}, {1.5}},
        {{1, 3}, {-2.0, 0.25}},
        {{2, 4}, {7.0, -1.0}},
        {{63}, {-0.0}},
        {{64}, {0.0}},
        {{65}, {3.0}},
        {{63, 64, 65}, {1.0, -1.0, 2.0}},
        {{127, 128}, {-4.0, 4.0}},
        {{0, 5, 200}, {-0.0, -0.0, -0.0}},
        {{7, 300}, {kInf, 1.0}},
        {{7}, {-kInf}},
        {{299}, {1e-300}},
        {{300}, {1e300}},
    };
    Row wide;
    Row evens;
    // Columns 0 to 319 fill five 64-bit words completely, while the even columns fill every second
    // bit of them. In the even row, column 6 holds -0.0 and column 2 holds -1/3.
    for (std::int32_t c = 0; c < 320; ++c) {
        wide.indices.push_back(c);
        wide.values.push_back(std::sin(c * 0.7) * 3.0);
        if (c % 2 == 0) {
            evens.indices.push_back(c);
            evens.values.push_back(c % 6 == 0 ? -0.0 : -1.0 / (c + 1));
        }
    }
    rows.push_back(wide);
    rows.push_back(evens);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> value(-3.0, 3.0);
    for (int r = 0; r < 30; ++r) {
        Row row;
        for (std::int32_t c = 0; c < 330; ++c) {
            // Keeps about one column in 40, so roughly 8 entries out of 330. Going through the
            // columns upwards keeps the indices strictly increasing.
            if (rng() % 40 != 0) continue;
            row.indices.push_back(c);
            // About one stored entry in nine is an explicit zero, which is present in the index
            // list although it adds nothing to a dot product with finite values.
            row.values.push_back(rng() % 9 == 0 ? 0.0 : value(rng));
        }
        rows.push_back(row);
    }
    return rows;
}

// Each query against every row and every range of rows, both sums and all
// four kernels, on every instruction set: the bits of the merge.
TEST(SVMSparseGroups, EqualTheMergesBitForBit) {
    const std::vector<Row> rows = EdgeRows();
    // The views point into rows, which is why the extra queries below go into a copy and rows
    // itself is never changed.
    std::vector<SparseRowView> views;
    for (const Row& r : rows) views.push_back(r.View());
    SVMSparseGroups groups;
    ASSERT_TRUE(groups.Assign(views.data(), views.size()));
    ASSERT_EQ(groups.GetNumOfRows(), rows.size());
    // Queries beyond every row's columns too, which the masks do not cover.
    std::vector<Row> queries = rows;
    queries.push_back({{5, 400, 1000}, {2.0, -3.0, kInf}});
    queries.push_back({{350}, {-0.0}});
    struct Kernel {
        std::int32_t type;
        double gamma;
        double coef0;
        std::int32_t degree;
    };
    // The last entry passes a bare 7 instead of one of the four named types; both paths must agree
    // on that as well.
    const Kernel kernels[] = {{SVMKernelBlockCore::Linear, 1.0, 0.0, 0},
                              {SVMKernelBlockCore::Polynomial, 0.3, 1.0, 3},
                              {SVMKernelBlockCore::RBF, 0.05, 0.0, 0},
                              {SVMKernelBlockCore::Sigmoid, 0.2, -0.5, 0},
                              {7, 1.0, 0.0, 0}};
    const std::size_t n = rows.size();
    // One object serves all queries on all targets, so anything left over from an earlier Set
    // would show up as a mismatch.
    SVMSparseGroups::Query query;
    for (const std::int64_t target : SVMKernelBlockCore::AvailableTargets()) {
        SVMKernelBlockCore::UseTarget(target);
        const std::string on = SVMKernelBlockCore::TargetName(target);
        for (std::size_t q = 0; q < queries.size(); ++q) {
            const Row& x = queries[q];
            ASSERT_TRUE(query.Set(groups, x.indices.data(), x.values.data(), x.indices.size()));
            // The extra slot past the n results keeps its -7.0 unless a call writes too far.
            std::vector<double> distances(n + 1, -7.0);
            std::vector<double> dots(n + 1, -7.0);
            groups.SquaredDistances(query, 0, n, distances.data());
            groups.Dots(query, 0, n, dots.data());
            EXPECT_EQ(distances[n], -7.0) << "written past the rows";
            for (std::size_t r = 0; r < n; ++r) {
                const Row& y = rows[r];
                const double d = SparseSquaredDistance(x.indices.data(), x.values.data(), x.indices.size(),
                                                       y.indices.data(), y.values.data(), y.indices.size());
                const double p = SparseDot(x.indices.data(), x.values.data(), x.indices.size(), y.indices.data(),
                                           y.values.data(), y.indices.size());
                EXPECT_TRUE(SameBits(distances[r], d)) << on << " query " << q << " row " << r;
                EXPECT_TRUE(SameBits(dots[r], p)) << on << " query " << q << " row " << r;
            }
            // Two to four queries at once, each its own sums.
            for (const std::size_t count : {2u, 3u, 4u}) {
                // Sized up front because set keeps pointers to the elements, which a growing
                // vector would move.
                std::vector<SVMSparseGroups::Query> others(count);
                std::vector<const SVMSparseGroups::Query*> set{&query};
                std::vector<std::vector<double>> sums(count, std::vector<double>(n, -7.0));
                std::vector<double*> outs{sums[0].data()};
                for (std::size_t k = 1; k < count; ++k) {
                    // There are 49 queries (47 rows and two more), so steps of 7, 14 and 21 always
                    // reach a different query than q; q = 48 with k = 1 wraps to 6.
                    const Row& y = queries[(q + 7 * k) % queries.size()];
                    ASSERT_TRUE(others[k].Set(groups, y.indices.data(), y.values.data(), y.indices.size()));
                    set.push_back(&others[k]);
                    outs.push_back(sums[k].data());
                }
                groups.SquaredDistances(set.data(), count, 5, n, outs.data());
                for (std::size_t r = 5; r < n; ++r) {
                    // The first query's sums were already checked against the merge, so the
                    // single-query result can stand in for it here.
                    EXPECT_TRUE(SameBits(sums[0][r - 5], distances[r])) << on << " query " << q << " row " << r;
                    for (std::size_t k = 1; k < count; ++k) {
                        const Row& y = queries[(q + 7 * k) % queries.size()];
                        const double d = SparseSquaredDistance(y.indices.data(), y.values.data(), y.indices.size(),
                                                               rows[r].indices.data(), rows[r].values.data(),
                                                               rows[r].indices.size());
                        EXPECT_TRUE(SameBits(sums[k][r - 5], d)) << on << " query " << q << " of " << count;
                    }
                }
            }
            for (const Kernel& k : kernels) {
                // Ranges that start and end inside groups, and one row alone.
                for (const auto& range : {std::pair<std::size_t, std::size_t>{0, n}, {3, 21}, {9, 10}, {16, n}}) {
                    const std::size_t count = range.second - range.first;
                    std::vector<double> fast(count + 1, -7.0);
                    std::vector<double> plain(count, 0.0);
                    groups.Evaluate(k.type, k.gamma, k.coef0, k.degree, query, range.first, range.second,
                                    fast.data());
                    // Offsetting the views makes plain[0] belong to row range.first, just like
                    // fast[0].
                    SVMKernelBlockCore::EvaluateMerge(k.type, k.gamma, k.coef0, k.degree, x.indices.data(),
                                                      x.values.data(), x.indices.size(), views.data() + range.first,
                                                      count, plain.data());
                    EXPECT_EQ(fast[count], -7.0) << "written past the range";
                    for (std::size_t r = 0; r < count; ++r) {
                        EXPECT_TRUE(SameBits(fast[r], plain[r]))
                            << on << " kernel " << k.type << " query " << q << " row " << range.first + r;
                    }
                }
            }
        }
    }
    // The loop leaves its last target selected, and that choice must not carry over into other
    // tests.
    SVMKernelBlockCore::UseTarget(0);
}

// Rows the masks cannot hold are refused, and so are queries whose indices
// do not increase: their callers take the merge.
TEST(SVMSparseGroups, RefusesWhatTheMasksCannotHold) {
    const auto wideColumn = static_cast<std::int32_t>(SVMSparseGroups::kMaxColumns);
    // Each row breaks one rule: a column one past the highest allowed, a negative column, a
    // repeated column and a decreasing one.
    const std::vector<Row> bad = {{{wideColumn}, {1.0}}, {{-1}, {1.0}}, {{3, 3}, {1.0, 2.0}}, {{5, 2}, {1.0, 2.0}}};
    const Row good{{0}, {1.0}};
    for (const Row& row : bad) {
        // The acceptable row comes first, so a refusal has to drop what was already taken in, not
        // just the bad row.
        const std::vector<SparseRowView> views = {good.View(), row.View()};
        SVMSparseGroups groups;
        EXPECT_FALSE(groups.Assign(views.data(), views.size())) << row.indices[0];
        EXPECT_TRUE(groups.IsEmpty());
    }
    const Row last{{wideColumn - 1}, {2.0}};
    const std::vector<SparseRowView> fits = {last.View()};
    SVMSparseGroups groups;
    ASSERT_TRUE(groups.Assign(fits.data(), fits.size()));
    SVMSparseGroups::Query query;
    // Only the repeated and the negative index are tried: a query column beyond the masks is no
    // reason for refusal, as columns 400 and 1000 above show.
    EXPECT_FALSE(query.Set(groups, bad[2].indices.data(), bad[2].values.data(), 2));
    EXPECT_FALSE(query.Set(groups, bad[1].indices.data(), bad[1].values.data(), 1));
    // A query set again forgets the row before: 2^2 from the row alone.
    const Row other{{4}, {9.0}};
    ASSERT_TRUE(query.Set(groups, other.indices.data(), other.values.data(), 1));
    // A count of 0 makes this an empty query. If column 4 were still set, the distance would be 81
    // + 4 = 85 instead of 4.
    ASSERT_TRUE(query.Set(groups, last.indices.data(), last.values.data(), 0));
    double out = -1.0;
    groups.SquaredDistances(query, 0, 1, &out);
    EXPECT_EQ(out, 4.0);
}

}  // namespace
