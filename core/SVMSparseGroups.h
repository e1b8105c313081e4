#ifndef ZANSVM_CORE_SVMSPARSEGROUPS_H
#define ZANSVM_CORE_SVMSPARSEGROUPS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/VectorPrimitives.h"

namespace ZanSvmSparseGroups {
struct Args;
}

// Sparse rows kept in groups of kGroupRows consecutive rows, each group over
// the union of its rows' columns: a bit mask of those columns (words of 64)
// and their values lane by lane, 0 where a row has no entry. A query row is
// scattered once into a dense buffer with a mask of its own; a group's sums
// then walk the set bits of the masks in increasing column order, one SIMD
// lane per row, with no dependent index loads.
//
// Squared distances walk the union of the two masks: each lane adds the
// merge's terms in the merge's order and (0 - 0)^2 = +0 for the columns only
// its neighbours have, which changes no sum (they start at +0 and every term
// is >= +0). Inner products walk the intersection of the masks, and a lane
// whose row lacks the column adds +0 instead of its product (0 * inf would
// be NaN). Both equal SparseSquaredDistance and SparseDot bit for bit, on
// every instruction set.
class SVMSparseGroups {
public:
    static constexpr std::size_t kGroupRows = 8;
    // Masks of up to 64 words: beyond, walking the words of every group
    // costs more than the merges save, and the scatter buffer outgrows the
    // first-level cache.
    static constexpr std::size_t kMaxColumns = 4096;
    static constexpr std::size_t kMaxQueries = 4;

    // A query row scattered for one SVMSparseGroups; reusable for any
    // number of rows and groups, allocating only when a wider one comes.
    class Query {
    public:
        // False (nothing prepared) when the indices do not strictly increase
        // from 0 up: such a row takes the merge.
        bool Set(const SVMSparseGroups& groups, const std::int32_t* indices, const double* values, std::size_t n);
        // Forgets the row set last and exchanges the query's buffers with
        // these (empty, or all zero as a query leaves them), so that a
        // caller's scratch can keep them between queries.
        void Swap(std::vector<double>& dense, std::vector<std::uint64_t>& mask);

    private:
        friend class SVMSparseGroups;
        void Unset();
        std::vector<double> dense;
        std::vector<std::uint64_t> mask;
        const std::int32_t* indices = nullptr;
        std::size_t scattered = 0;  // entries of the row inside the masks
        const double* beyond = nullptr;  // entries at or past the masks' columns
        std::size_t beyondCount = 0;
    };

    SVMSparseGroups();

    // Whether rows fit: indices strictly increasing from 0 up and below kMaxColumns.
    static bool Fits(const SparseRowView* rows, std::size_t count);
    // Copies the rows when Fits holds; otherwise false and empty. Throws std::bad_alloc.
    bool Assign(const SparseRowView* rows, std::size_t count);
    void Clear();

    std::size_t GetNumOfRows() const { return count; }
    bool IsEmpty() const { return count == 0; }

    // out[r - first] = SparseSquaredDistance(x, row r) for first <= r < last
    // <= GetNumOfRows(), x prepared by q.Set. Allocates nothing.
    void SquaredDistances(const Query& q, std::size_t first, std::size_t last, double* out) const;
    // The same for several queries at once (1 to kMaxQueries): out[k] for
    // q[k]. They share the loads of the groups.
    void SquaredDistances(const Query* const* q, std::size_t queries, std::size_t first, std::size_t last,
                          double* const* out) const;
    // out[r - first] = SparseDot(x, row r), likewise.
    void Dots(const Query& q, std::size_t first, std::size_t last, double* out) const;
    // The kernel values that SVMKernelBlockCore::EvaluateMerge gives for the
    // same rows, bit for bit. Allocates nothing.
    void Evaluate(std::int32_t type, double gamma, double coef0, std::int32_t degree, const Query& q,
                  std::size_t first, std::size_t last, double* out) const;

private:
    ZanSvmSparseGroups::Args ArgsOf(const Query* const* q, std::size_t queries) const;

    std::size_t count;
    std::size_t words;                  // mask words of every group and query
    std::vector<std::uint64_t> masks;   // words per group
    std::vector<std::uint32_t> ranks;   // the group's columns before each word
    std::vector<std::size_t> starts;    // first column slot of each group; one more at the end
    std::vector<double> values;         // kGroupRows per column slot
    std::vector<std::uint8_t> present;  // per column slot, bit r: row r has an entry
};

#endif
