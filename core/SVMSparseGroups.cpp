// Compiled once per instruction set, like SVMKernelBlockCore.cpp.
#undef HWY_TARGET_INCLUDE
// Sums sparse rows against a query eight rows at a time, one SIMD lane per row. Assign packs the
// rows into column slots, Query::Set scatters a query into a dense buffer and a mask of the same
// word width, and the public sum methods need both done first. They clip the row range, collect
// raw pointers with ArgsOf and let ByChunks call a kernel for a few groups at a time, copying out
// the rows asked for. The kernels are compiled again for each instruction set and picked at run
// time, while the class code below HWY_ONCE is compiled once.
#define HWY_TARGET_INCLUDE "core/SVMSparseGroups.cpp"
#ifndef HWY_COMPILE_ALL_ATTAINABLE
#define HWY_COMPILE_ALL_ATTAINABLE
#endif
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/highway.h>

#include <algorithm>
#include <cstring>

#include "core/SVMKernelBlockCore.h"
#include "core/SVMSparseGroups.h"

#ifndef ZANSVM_CORE_SPARSEGROUPS_ARGS
#define ZANSVM_CORE_SPARSEGROUPS_ARGS
namespace ZanSvmSparseGroups {

// Borrowed pointers into one SVMSparseGroups and its queries, so neither may be changed while a
// kernel runs. A column slot k owns the kGroupRows doubles from values + k * kGroupRows and the
// byte present[k].
struct Args {
    const std::uint64_t* masks;
    const std::uint32_t* ranks;
    const std::size_t* starts;
    const double* values;
    const std::uint8_t* present;
    std::size_t words;
    // One query, or up to kMaxQueries for the squared distances: rows
    // against the same group share its loads and keep more sums in flight.
    std::size_t queries;
    const double* dense[SVMSparseGroups::kMaxQueries];
    const std::uint64_t* queryMask[SVMSparseGroups::kMaxQueries];
    const double* beyond[SVMSparseGroups::kMaxQueries];
    std::size_t beyondCount[SVMSparseGroups::kMaxQueries];
    // Groups are numbered from the start of the table and lastGroup is excluded, but out is
    // relative: the sums of firstGroup go to out[q][0].
    std::size_t firstGroup;
    std::size_t lastGroup;
    double* out[SVMSparseGroups::kMaxQueries];  // kGroupRows sums per group and query
};

constexpr std::size_t kGroupRows = SVMSparseGroups::kGroupRows;

// The row of a column slot that no row of the group has.
alignas(64) constexpr double kZeros[kGroupRows] = {};

}  // namespace ZanSvmSparseGroups
#endif

// Functions between this and HWY_AFTER_NAMESPACE get the current target's instruction set, so code
// using vectors has to stay inside.
HWY_BEFORE_NAMESPACE();
namespace ZanSvmSparseGroups {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::CappedTag<double, kGroupRows>;
using V = hn::Vec<D>;
// The tag is capped at eight lanes: AVX-512 covers a group with one vector, AVX2 with two of four
// lanes.
constexpr std::size_t kLanes = hn::MaxLanes(D());
constexpr std::size_t kVectors = kGroupRows / kLanes;
static_assert(kVectors * kLanes == kGroupRows, "a group is a whole number of vectors");

// p if keep, else q, without a branch: the mask bits are unpredictable.
HWY_INLINE const double* Pick(bool keep, const double* p, const double* q) {
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(q);
    // With keep true the mask is all ones and b ^ a ^ b leaves a; with keep false it is zero and
    // leaves b.
    return reinterpret_cast<const double*>(b ^ ((a ^ b) & (0 - static_cast<std::uintptr_t>(keep))));
}

// The query count is a template parameter so that the accumulators have a fixed size and the inner
// loops a constant length. Lane r of acc[q] gathers the distance from query q to row r of the
// group.
template <std::size_t kQueries>
HWY_INLINE void SquaredDistancesOf(const Args& a) {
    const D d;
    for (std::size_t g = a.firstGroup; g < a.lastGroup; ++g) {
        V acc[kQueries][kVectors];
        for (std::size_t q = 0; q < kQueries; ++q) {
            for (std::size_t v = 0; v < kVectors; ++v) acc[q][v] = hn::Zero(d);
        }
        const std::uint64_t* gm = a.masks + g * a.words;
        // The walk meets the group's columns in the order their slots are stored, so a running
        // pointer is enough and the ranks are not needed here.
        const double* slot = a.values + a.starts[g] * kGroupRows;
        for (std::size_t w = 0; w < a.words; ++w) {
            const std::uint64_t own = gm[w];
            std::uint64_t m = own;
            for (std::size_t q = 0; q < kQueries; ++q) m |= a.queryMask[q][w];
            // Every column of the group or a query, in increasing order.
            for (; m != 0; m &= m - 1) {
                const unsigned t = static_cast<unsigned>(__builtin_ctzll(m));
                const bool in = ((own >> t) & 1u) != 0;
                const double* y = Pick(in, slot, kZeros);
                // Moves on only past a column the group has. After its last slot the pointer may
                // stand one past the values, but Pick then chooses kZeros, so it is never loaded.
                slot += kGroupRows * static_cast<std::size_t>(in);
                V yv[kVectors];
                for (std::size_t v = 0; v < kVectors; ++v) yv[v] = hn::LoadU(d, y + v * kLanes);
                for (std::size_t q = 0; q < kQueries; ++q) {
                    // A column this query lacks reads 0.0, because Query keeps every unset
                    // position of its dense buffer at zero.
                    const V x = hn::Set(d, a.dense[q][w * 64 + t]);
                    for (std::size_t v = 0; v < kVectors; ++v) {
                        const V diff = hn::Sub(x, yv[v]);
                        // Multiply and add stay separate: a fused operation would round once
                        // instead of twice and could differ from the scalar merge in the last bit.
                        acc[q][v] = hn::Add(acc[q][v], hn::Mul(diff, diff));
                    }
                }
            }
        }
        for (std::size_t q = 0; q < kQueries; ++q) {
            // A query's entries past every row's columns meet zeros only, last, as in the merge.
            for (std::size_t b = 0; b < a.beyondCount[q]; ++b) {
                const V sq = hn::Set(d, a.beyond[q][b] * a.beyond[q][b]);
                for (std::size_t v = 0; v < kVectors; ++v) acc[q][v] = hn::Add(acc[q][v], sq);
            }
            double* out = a.out[q] + (g - a.firstGroup) * kGroupRows;
            for (std::size_t v = 0; v < kVectors; ++v) hn::StoreU(acc[q][v], d, out + v * kLanes);
        }
    }
}

// Turns the run-time query count into the template argument. Callers pass 1 to kMaxQueries;
// raising that limit needs new cases here, since any other count runs as one query.
void SquaredDistances(const Args& a) {
    switch (a.queries) {
        case 4:
            SquaredDistancesOf<4>(a);
            break;
        case 3:
            SquaredDistancesOf<3>(a);
            break;
        case 2:
            SquaredDistancesOf<2>(a);
            break;
        default:
            SquaredDistancesOf<1>(a);
            break;
    }
}

// Handles query 0 only. Because it skips columns the query lacks, it can't step through the slots
// in turn and computes each slot's position from the ranks.
void Dots(const Args& a) {
    const D d;
    for (std::size_t g = a.firstGroup; g < a.lastGroup; ++g) {
        V acc[kVectors];
        for (std::size_t v = 0; v < kVectors; ++v) acc[v] = hn::Zero(d);
        const std::uint64_t* gm = a.masks + g * a.words;
        const std::uint32_t* rank = a.ranks + g * a.words;
        const std::size_t start = a.starts[g];
        for (std::size_t w = 0; w < a.words; ++w) {
            const std::uint64_t own = gm[w];
            const double* dense = a.dense[0] + w * 64;
            // The columns both have, in increasing order.
            for (std::uint64_t m = own & a.queryMask[0][w]; m != 0; m &= m - 1) {
                const unsigned t = static_cast<unsigned>(__builtin_ctzll(m));
                const std::uint64_t below = own & ((std::uint64_t{1} << t) - 1);
                // Slot = group start + columns in earlier words + columns below t in this word.
                // With start 10, rank 3, own = 10110 in binary and t = 4, below is 00110, so k =
                // 10 + 3 + 2 = 15.
                const std::size_t k = start + rank[w] + static_cast<std::size_t>(__builtin_popcountll(below));
                const V x = hn::Set(d, dense[t]);
                const double* y = a.values + k * kGroupRows;
                for (std::size_t v = 0; v < kVectors; ++v) {
                    // Brings this vector's rows down to bit 0: with four lanes, v = 1 shifts by 4
                    // and leaves the bits of rows 4 to 7.
                    const std::uint8_t bits = static_cast<std::uint8_t>(a.present[k] >> (v * kLanes));
                    const auto has = hn::LoadMaskBits(d, &bits);
                    acc[v] = hn::Add(acc[v], hn::IfThenElseZero(has, hn::Mul(hn::LoadU(d, y + v * kLanes), x)));
                }
            }
        }
        double* out = a.out[0] + (g - a.firstGroup) * kGroupRows;
        for (std::size_t v = 0; v < kVectors; ++v) hn::StoreU(acc[v], d, out + v * kLanes);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace ZanSvmSparseGroups
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace ZanSvmSparseGroups {
// Builds the table of per-target versions that HWY_DYNAMIC_DISPATCH chooses from, hence its place
// after all targets are compiled.
HWY_EXPORT(SquaredDistances);
HWY_EXPORT(Dots);

// Groups per call: their sums on the stack.
constexpr std::size_t kChunkGroups = 16;


}  // namespace ZanSvmSparseGroups

// Keeps pointers to both arrays: the values are read again for entries beyond the masks, and the
// indices by the next Unset. Both must therefore stay alive and unchanged until the next Set or
// Swap, or until the query is dropped.
bool SVMSparseGroups::Query::Set(const SVMSparseGroups& groups, const std::int32_t* indices_, const double* values_,
                                 std::size_t n) {
    Unset();
    for (std::size_t k = 0; k < n; ++k) {
        // All indices are checked before the first write, so a rejected row leaves the buffers
        // zero and the query empty.
        if (indices_[k] < 0 || (k > 0 && indices_[k] <= indices_[k - 1])) return false;
    }
    const std::size_t columns = groups.words * 64;
    // The buffers only grow, and mask is resized only together with dense, so a pair given to Swap
    // must have matching sizes. Nothing needs clearing otherwise, since Unset has just restored
    // the zeros.
    if (dense.size() < columns) {
        dense.assign(columns, 0.0);
        mask.assign(groups.words, 0);
    }
    std::size_t k = 0;
    // Indices increase, so the first one past the masks ends the scatter. With 2 words (128
    // columns) and indices 5, 70, 200, the first sets bit 5 of word 0, the second bit 6 of word 1,
    // and 200 is left as the single beyond entry.
    for (; k < n && static_cast<std::size_t>(indices_[k]) < columns; ++k) {
        const std::size_t c = static_cast<std::size_t>(indices_[k]);
        dense[c] = values_[k];
        mask[c / 64] |= std::uint64_t{1} << (c % 64);
    }
    indices = indices_;
    scattered = k;
    beyond = values_ + k;
    beyondCount = n - k;
    return true;
}

void SVMSparseGroups::Query::Swap(std::vector<double>& dense_, std::vector<std::uint64_t>& mask_) {
    // Must come before the exchange: it clears through the query's own buffers, and the caller has
    // to receive them all zero.
    Unset();
    dense.swap(dense_);
    mask.swap(mask_);
}

// Clears just the positions the last row touched, so the cost follows its entries and not the
// buffer's width.
void SVMSparseGroups::Query::Unset() {
    for (std::size_t k = 0; k < scattered; ++k) {
        const std::size_t c = static_cast<std::size_t>(indices[k]);
        dense[c] = 0.0;
        // The whole word can go, as every bit in it came from the same row.
        mask[c / 64] = 0;
    }
    scattered = 0;
    beyondCount = 0;
}

SVMSparseGroups::SVMSparseGroups() : count(0), words(0) {}

// Rows without entries fit, and so does an empty list. A repeated index fails like a decreasing
// one; the largest index accepted is kMaxColumns - 1.
bool SVMSparseGroups::Fits(const SparseRowView* rows, std::size_t n) {
    for (std::size_t r = 0; r < n; ++r) {
        const SparseRowView& row = rows[r];
        for (std::size_t k = 0; k < row.count; ++k) {
            const std::int32_t c = row.indices[k];
            if (c < 0 || static_cast<std::size_t>(c) >= kMaxColumns || (k > 0 && c <= row.indices[k - 1])) {
                return false;
            }
        }
    }
    return true;
}

// Works in two passes: the first finds each group's columns and numbers their slots, the second
// puts the values in place. Everything is built in locals after Clear, so a refusal or a failed
// allocation leaves the object empty, not half filled.
bool SVMSparseGroups::Assign(const SparseRowView* rows, std::size_t n) {
    Clear();
    if (n == 0 || !Fits(rows, n)) return false;
    // Starting at 1 gives at least one mask word even when every row is empty.
    std::size_t columns = 1;
    for (std::size_t r = 0; r < n; ++r) {
        const SparseRowView& row = rows[r];
        // Fits has proved the order, so a row's last index is its largest.
        if (row.count > 0) columns = std::max(columns, static_cast<std::size_t>(row.indices[row.count - 1]) + 1);
    }
    const std::size_t w = (columns + 63) / 64;
    const std::size_t groups = (n + kGroupRows - 1) / kGroupRows;
    std::vector<std::uint64_t> m(groups * w, 0);
    std::vector<std::uint32_t> rk(groups * w, 0);
    std::vector<std::size_t> st(groups + 1, 0);
    for (std::size_t g = 0; g < groups; ++g) {
        std::uint64_t* gm = m.data() + g * w;
        // The last group may hold fewer than eight rows; its spare lanes keep zero values and
        // clear present bits.
        for (std::size_t r = g * kGroupRows; r < std::min(n, (g + 1) * kGroupRows); ++r) {
            for (std::size_t k = 0; k < rows[r].count; ++k) {
                const std::size_t c = static_cast<std::size_t>(rows[r].indices[k]);
                gm[c / 64] |= std::uint64_t{1} << (c % 64);
            }
        }
        std::uint32_t before = 0;
        for (std::size_t i = 0; i < w; ++i) {
            // Counts the columns in the words before this one. Words holding 3 and 2 columns get
            // ranks 0 and 3, and the group takes 5 slots.
            rk[g * w + i] = before;
            before += static_cast<std::uint32_t>(__builtin_popcountll(gm[i]));
        }
        st[g + 1] = st[g] + before;
    }
    std::vector<double> v(st[groups] * kGroupRows, 0.0);
    std::vector<std::uint8_t> p(st[groups], 0);
    for (std::size_t r = 0; r < n; ++r) {
        const std::size_t g = r / kGroupRows;
        const std::uint64_t* gm = m.data() + g * w;
        for (std::size_t k = 0; k < rows[r].count; ++k) {
            const std::size_t c = static_cast<std::size_t>(rows[r].indices[k]);
            const std::uint64_t below = gm[c / 64] & ((std::uint64_t{1} << (c % 64)) - 1);
            // The same slot formula as in the Dots kernel; the two must change together.
            const std::size_t slot = st[g] + rk[g * w + c / 64] + static_cast<std::size_t>(__builtin_popcountll(below));
            // Row 10 is lane 2 of group 1, so in slot 7 its value lands at 7 * 8 + 2 = 58 and sets
            // bit 2 of present[7].
            v[slot * kGroupRows + r % kGroupRows] = rows[r].values[k];
            p[slot] = static_cast<std::uint8_t>(p[slot] | (1u << (r % kGroupRows)));
        }
    }
    values.swap(v);
    masks.swap(m);
    ranks.swap(rk);
    starts.swap(st);
    present.swap(p);
    words = w;
    count = n;
    return true;
}

// Swapping with empty temporaries gives the memory back, which vector::clear would keep as
// capacity.
void SVMSparseGroups::Clear() {
    std::vector<std::uint64_t>().swap(masks);
    std::vector<std::uint32_t>().swap(ranks);
    std::vector<std::size_t>().swap(starts);
    std::vector<double>().swap(values);
    std::vector<std::uint8_t>().swap(present);
    count = 0;
    words = 0;
}

namespace {

// Sums of groups [first / kGroupRows, ...) through run, a chunk of groups at
// a time on the stack, copied out for the rows [first, last), queries of them.
template <class Run>
void ByChunks(std::size_t queries, std::size_t first, std::size_t last, double* const* out, Run&& run) {
    using ZanSvmSparseGroups::kChunkGroups;
    constexpr std::size_t kRows = SVMSparseGroups::kGroupRows;
    // 4 queries of 128 doubles, 4 KB in all. It starts uninitialised, so run has to write every
    // group it is given for every query in use.
    alignas(64) double sums[SVMSparseGroups::kMaxQueries][kChunkGroups * kRows];
    double* to[SVMSparseGroups::kMaxQueries];
    for (std::size_t q = 0; q < SVMSparseGroups::kMaxQueries; ++q) to[q] = sums[q];
    for (std::size_t g0 = first / kRows; g0 * kRows < last; g0 += kChunkGroups) {
        const std::size_t g1 = std::min(g0 + kChunkGroups, (last + kRows - 1) / kRows);
        run(g0, g1, to);
        // Trims lanes outside the range. For rows 10 to 299 the first chunk is groups 1 to 16:
        // from = 10 and end = 136, so 126 sums are copied starting at sums[q] + 2. The next chunk
        // continues at out[q] + 126.
        const std::size_t from = std::max(first, g0 * kRows);
        const std::size_t end = std::min(last, g1 * kRows);
        for (std::size_t q = 0; q < queries; ++q) {
            std::memcpy(out[q] + (from - first), sums[q] + (from - g0 * kRows), (end - from) * sizeof(double));
        }
    }
}

}  // namespace

// Leaves firstGroup, lastGroup and out at zero; the caller sets them for each chunk.
ZanSvmSparseGroups::Args SVMSparseGroups::ArgsOf(const Query* const* q, std::size_t queries) const {
    ZanSvmSparseGroups::Args a{};
    a.masks = masks.data();
    a.ranks = ranks.data();
    a.starts = starts.data();
    a.values = values.data();
    a.present = present.data();
    a.words = words;
    a.queries = queries;
    for (std::size_t k = 0; k < queries; ++k) {
        a.dense[k] = q[k]->dense.data();
        a.queryMask[k] = q[k]->mask.data();
        a.beyond[k] = q[k]->beyond;
        a.beyondCount[k] = q[k]->beyondCount;
    }
    return a;
}

void SVMSparseGroups::SquaredDistances(const Query& q, std::size_t first, std::size_t last, double* out) const {
    const Query* const queries[1] = {&q};
    double* const outs[1] = {out};
    SquaredDistances(queries, 1, first, last, outs);
}

void SVMSparseGroups::SquaredDistances(const Query* const* q, std::size_t queries, std::size_t first,
                                       std::size_t last, double* const* out) const {
    last = std::min(last, count);
    // An empty range or an unsupported number of queries returns without touching out.
    if (first >= last || queries == 0 || queries > kMaxQueries) return;
    ZanSvmSparseGroups::Args a = ArgsOf(q, queries);
    ByChunks(queries, first, last, out, [&](std::size_t g0, std::size_t g1, double* const* sums) {
        a.firstGroup = g0;
        a.lastGroup = g1;
        for (std::size_t k = 0; k < queries; ++k) a.out[k] = sums[k];
        HWY_DYNAMIC_DISPATCH(ZanSvmSparseGroups::SquaredDistances)(a);
    });
}

// The query's beyond entries play no part: no stored row has a column there, so their products
// would add nothing.
void SVMSparseGroups::Dots(const Query& q, std::size_t first, std::size_t last, double* out) const {
    last = std::min(last, count);
    if (first >= last) return;
    const Query* const queries[1] = {&q};
    ZanSvmSparseGroups::Args a = ArgsOf(queries, 1);
    double* const outs[1] = {out};
    ByChunks(1, first, last, outs, [&](std::size_t g0, std::size_t g1, double* const* sums) {
        a.firstGroup = g0;
        a.lastGroup = g1;
        a.out[0] = sums[0];
        HWY_DYNAMIC_DISPATCH(ZanSvmSparseGroups::Dots)(a);
    });
}

void SVMSparseGroups::Evaluate(std::int32_t type, double gamma, double coef0, std::int32_t degree, const Query& q,
                               std::size_t first, std::size_t last, double* out) const {
    last = std::min(last, count);
    // Also protects last - first below, which would wrap to a huge count if first were past the
    // end.
    if (first >= last) return;
    if (type == SVMKernelBlockCore::RBF) {
        SquaredDistances(q, first, last, out);
    } else {
        Dots(q, first, last, out);
    }
    // Turns the raw sums in out into kernel values in place, so it has to run after them and over
    // exactly the rows just written.
    SVMKernelBlockCore::FinishSums(type, gamma, coef0, degree, out, last - first);
}

#endif  // HWY_ONCE
