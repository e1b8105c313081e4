#ifndef ZANSVM_CORE_SVMKERNELBLOCKCORE_H
#define ZANSVM_CORE_SVMKERNELBLOCKCORE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/VectorPrimitives.h"

// Rows copied feature-major (feature f of row r at f * stride + r, absent
// features 0) so that the kernel values of one sparse query against many of
// them are computed several rows at a time, one row per SIMD lane, with the
// instruction set chosen at run time. It works on plain arrays only, so that
// the training library and the stored-model evaluator share it.
//
// Each lane sums its features in index order, like the sparse merge, and the
// zeros of absent features add nothing, so inner products and squared
// distances equal the merge's bit for bit; so do the linear, polynomial and
// sigmoid kernels, and the RBF kernel's too: its exp is SVMExp, the same
// operations lane by lane.
class SVMKernelBlockCore {
public:
    // The numbers of SVMConst::KernelFunctionType.
    enum Type : std::int32_t { Linear = 0, Polynomial = 1, RBF = 2, Sigmoid = 3 };

    SVMKernelBlockCore();

    // False (and nothing to evaluate) for a type outside the four above.
    bool SetKernel(std::int32_t type, double gamma, double coef0, std::int32_t degree);
    // Room for count rows of the given number of features, all zero. Keeps
    // the storage of an earlier, larger block. Throws std::bad_alloc.
    void Reset(std::size_t count, std::size_t features);
    // Drops the rows and their storage.
    void Clear();
    // Copies a sparse row (n entries at increasing indices) into position r;
    // entries at features beyond the block's are left out.
    void SetRow(std::size_t r, const std::int32_t* indices, const double* values, std::size_t n);

    std::size_t GetNumOfRows() const { return count; }
    std::size_t GetNumOfFeatures() const { return features; }
    bool HasKernel() const { return kernelType >= 0; }

    // out[r - first] = K(x, row r) for first <= r < last <= GetNumOfRows(),
    // x given by its n entries at increasing indices. Allocates nothing.
    void Evaluate(const std::int32_t* xIndices, const double* xValues, std::size_t n, std::size_t first,
                  std::size_t last, double* out) const;

    // out[r] = K(x, rows[r]) for r < count by the sparse merges, several rows
    // at a time and the RBF kernel's exps through the vector code: bit for
    // bit the scalar kernels' values (SVMExp, IntegerPower, tanh of the
    // merge). An unknown type gives zeros. Allocates nothing.
    static void EvaluateMerge(std::int32_t type, double gamma, double coef0, std::int32_t degree,
                              const std::int32_t* xIndices, const double* xValues, std::size_t n,
                              const SparseRowView* rows, std::size_t count, double* out);

    // The kernel values of count sums in place: squared distances for the
    // RBF kernel, inner products for the others, finished as EvaluateMerge
    // finishes its merges' sums. An unknown type gives zeros.
    static void FinishSums(std::int32_t type, double gamma, double coef0, std::int32_t degree, double* sums,
                           std::size_t count);

    // Whether rows with this many stored entries in all are worth the SIMD
    // blocks: at least one entry in 8 x lanes cells of rows x features. A
    // merge step costs about one mispredicted branch per stored entry of the
    // pair, a lane about four operations per feature for `lanes` pairs.
    static bool IsWorthBlocks(std::uint64_t entries, std::uint64_t rows, std::uint64_t features);
    // IsWorthBlocks, and the copy at most 4 times the storage of the rows it
    // mirrors (8 bytes a cell against 12 an entry): for copies that live
    // as long as a model.
    static bool IsWorthCopy(std::uint64_t entries, std::uint64_t rows, std::uint64_t features);
    // out[i] = SVMExp(x[i]) for i < n through the vector code of the
    // instruction set in use, for tests and benchmarks of the exp alone.
    static void Exp(const double* x, std::size_t n, double* out);
    // Whether none of v[0, n) is NaN or infinite, several values per instruction.
    static bool AllFinite(const double* v, std::size_t n);
    // Doubles per vector of the instruction set in use.
    static std::size_t Lanes();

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
};

#endif
