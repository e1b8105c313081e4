#ifndef ZANSVM_KERNEL_SVMDENSEROWBLOCK_H
#define ZANSVM_KERNEL_SVMDENSEROWBLOCK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SVMDataRow;
class SVMSettings;

// Rows copied feature-major (feature f of row r at f * stride + r, absent
// features 0) so that the kernel values of one row against many of them are
// computed several rows at a time, one row per SIMD lane, with the
// instruction set chosen at run time.
//
// Each lane sums its features in index order, like the sparse merge, and the
// zeros of absent features add nothing, so inner products and squared
// distances equal the merge's bit for bit; so do the linear, polynomial and
// sigmoid kernels. The RBF kernel's vector exp is within 1 ulp of the C
// library's.
class SVMDenseRowBlock {
public:
    SVMDenseRowBlock();

    // The kernel of the settings; false (and nothing to evaluate) for a type
    // outside linear, polynomial, RBF and sigmoid.
    bool SetKernel(const SVMSettings& settings);
    // Room for count rows of the given number of features, all zero. Keeps
    // the storage of an earlier, larger block. Throws std::bad_alloc.
    void Reset(std::size_t count, std::size_t features);
    // Copies row into position r; entries at features beyond the block's are left out.
    void SetRow(std::size_t r, const SVMDataRow& row);
    // The kernel of the settings and a copy of the rows, when SIMD blocks
    // are enabled, the kernel type is known, IsWorthCopy holds and there is
    // memory for them; otherwise false, and the block is empty.
    bool Assign(const SVMSettings& settings, const std::vector<const SVMDataRow*>& rows);

    // The C library's exp for the RBF kernel, lane by lane: every value then
    // equals the merge's bit for bit. Off by default.
    void SetLibraryExp(bool on) { libraryExp = on; }

    std::size_t GetNumOfRows() const { return count; }
    std::size_t GetNumOfFeatures() const { return features; }
    bool HasKernel() const { return kernelType >= 0; }

    // out[r - first] = K(x, row r) for first <= r < last <= GetNumOfRows().
    // Allocates nothing.
    void Evaluate(const SVMDataRow& x, std::size_t first, std::size_t last, double* out) const;

    // Whether rows with this many stored entries in all are worth the SIMD
    // blocks: at least one entry in 8 x lanes cells of rows x features. A
    // merge step costs about one mispredicted branch per stored entry of the
    // pair, a lane about four operations per feature for `lanes` pairs.
    static bool IsWorthBlocks(std::uint64_t entries, std::uint64_t rows, std::uint64_t features);
    // IsWorthBlocks, and the copy at most 4 times the storage of the rows it
    // mirrors (8 bytes a cell against 12 an entry): for copies that live
    // as long as a model.
    static bool IsWorthCopy(std::uint64_t entries, std::uint64_t rows, std::uint64_t features);
    // Doubles per vector of the instruction set in use.
    static std::size_t Lanes();
    // One past the largest feature index of the row (0 for an empty row).
    static std::size_t FeaturesOf(const SVMDataRow& row);

    // On by default; off makes every user take the sparse merge, so that the
    // two paths can be compared.
    static bool IsEnabled();
    static void SetEnabled(bool enabled);
    // The instruction sets compiled in that this processor runs, as bit
    // masks; UseTarget(mask) restricts dispatch to one of them (0: all).
    static std::vector<std::int64_t> AvailableTargets();
    static void UseTarget(std::int64_t target);
    static std::string TargetName(std::int64_t target);

private:
    std::vector<double> values;
    std::size_t count;
    std::size_t features;
    std::size_t stride;
    std::int32_t kernelType;
    double gamma;
    double coef0;
    std::int32_t degree;
    bool libraryExp;
};

#endif
