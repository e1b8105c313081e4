#include "kernel/SVMKernelMatrix.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/HugePages.h"
#include "core/SVMKernelBlockCore.h"
#include "core/SVMSparseGroups.h"
#include "core/VectorPrimitives.h"
#include "data/SVMDataRow.h"
#include "data/SVMDataSet.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "interface/WorkMeter.h"
#include "interface/CancelHook.h"
#include "kernel/SVMDenseRowBlock.h"
#include "kernel/SVMKernelHolder.h"

using ZanSvm::ZanStatus;

namespace {

std::atomic<SVMKernelMatrix::RowsOnDemand> gRowsOnDemand{SVMKernelMatrix::RowsOnDemand::WherePays};

// Rows of one block of a matrix computed on demand (some 20 KB at 20 features).
constexpr std::size_t kOnDemandBlockRows = 128;

}  // namespace

SVMKernelMatrix::RowsOnDemand SVMKernelMatrix::GetRowsOnDemand() { return gRowsOnDemand.load(std::memory_order_relaxed); }

void SVMKernelMatrix::SetRowsOnDemand(RowsOnDemand mode) { gRowsOnDemand.store(mode, std::memory_order_relaxed); }

// A strided read that misses to memory (some 20 to 30 cycles a value with
// the misses in flight) against one value evaluated: about 3 cycles a
// feature and 40 for its exp, shared by the SIMD lanes, and 8 bytes a
// feature streamed from the block, which past a few thousand rows is
// read from the last-level cache (measured: 20 features, 8 lanes, about
// 17 cycles a value).
bool SVMKernelMatrix::EvaluationPays(std::size_t features) {
    constexpr std::size_t kMaxFeatures = 24;
    const double lanes = static_cast<double>(SVMKernelBlockCore::Lanes());
    return features <= kMaxFeatures && (3.0 * static_cast<double>(features) + 40.0) / lanes <= 24.0;
}

std::size_t SVMKernelMatrix::PackedSize(std::uint64_t n) {
    // Halve the even factor first, so the product only overflows when the result does.
    const std::uint64_t a = (n % 2 == 0) ? n / 2 : n;
    const std::uint64_t b = (n % 2 == 0) ? n + 1 : (n + 1) / 2;
    std::uint64_t count = 0;
    if (n == std::numeric_limits<std::uint64_t>::max() || __builtin_mul_overflow(a, b, &count) ||
        count > std::numeric_limits<std::size_t>::max() / sizeof(double)) {
        throw std::length_error("kernel matrix too large");
    }
    return static_cast<std::size_t>(count);
}

SVMKernelMatrix::SVMKernelMatrix(SVMSettings* settings_, SVMDataSet* dataSet_)
    : SVMKernelMatrix(settings_, dataSet_, false) {}

SVMKernelMatrix::SVMKernelMatrix(SVMSettings* settings_, SVMDataSet* dataSet_, bool roomForSquare_)
    : settings(settings_),
      dataSet(dataSet_),
      status(),
      cancelHook(settings_ != nullptr ? settings_->GetCancelPointer() : nullptr),
      values(),
      numOfRows(dataSet_ != nullptr ? dataSet_->GetNumOfRows() : 0),
      evaluations(0),
      usedDenseBlocks(false) {
    std::size_t count = PackedSize(numOfRows);
    const std::uint64_t n = numOfRows;
    if (roomForSquare_ && n > 0) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(double) / n) throw std::length_error("square matrix");
        count = static_cast<std::size_t>(n * n);
        roomForSquare = true;
    }
    // Left uninitialised: Compute writes every element.
    if (count > 0) {
        // Its pages are faulted in as Compute writes them (HugePageFaultIn).
        values.reset(new double[count]);
    }
}

const double* SVMKernelMatrix::ExpandToSquare() {
    if (square) return values.get();
    if (!roomForSquare) return nullptr;
    EnsureAll();
    const std::size_t n = numOfRows;
    double* v = values.get();
    // Rows from the last up: row r moves from r(r+1)/2 to r n, at or after
    // where it was, and every row above it still lies below r(r+1)/2.
    for (std::size_t r = n; r-- > 1;) {
        std::memmove(v + r * n, v + PackedIndex(r, 0), (r + 1) * sizeof(double));
    }
    // The upper triangle from the lower, in blocks so that the strided
    // writes stay near each other.
    constexpr std::size_t kBlock = 64;
    for (std::size_t r0 = 0; r0 < n; r0 += kBlock) {
        const std::size_t r1 = std::min(n, r0 + kBlock);
        for (std::size_t s0 = 0; s0 <= r0; s0 += kBlock) {
            for (std::size_t r = r0; r < r1; ++r) {
                const std::size_t s1 = std::min(r, s0 + kBlock);
                for (std::size_t s = s0; s < s1; ++s) v[s * n + r] = v[r * n + s];
            }
        }
    }
    square = true;
    return v;
}

SVMKernelMatrix::~SVMKernelMatrix() = default;

bool SVMKernelMatrix::PollCancel() { return cancelHook.Poll(); }

bool SVMKernelMatrix::UseDenseBlocks(std::size_t n) const {
    if (!SVMDenseRowBlock::IsEnabled()) return false;
    std::uint64_t entries = 0;
    std::size_t features = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const SVMDataRow& row = *dataSet->GetRow(i);
        entries += std::min(row.indices.size(), row.values.size());
        features = std::max(features, SVMDenseRowBlock::FeaturesOf(row));
    }
    return SVMKernelBlockCore::IsWorthBlocks(entries, n, features);
}

std::size_t SVMKernelMatrix::FeaturesOfRows(std::size_t n) const {
    std::size_t features = 0;
    for (std::size_t i = 0; i < n; ++i) features = std::max(features, SVMDenseRowBlock::FeaturesOf(*dataSet->GetRow(i)));
    return features;
}

bool SVMKernelMatrix::ComputeMerge(const SVMKernelFunction* kernel, std::size_t n, bool& finite,
                                   HugePageFaultIn& faultIn) {
    double* out = values.get();
    WorkMeter meter(WorkListenerOf(*settings), ZanSvm::BuildStage::KernelMatrixComputed, PackedSize(n));
    // The RBF kernel's exps of a whole row at once through the vector code:
    // the same SVMExp, the same bits, several values per instruction.
    const bool rbf = kernel != nullptr && settings->GetKernelType() == SVMConst::RBF;
    const double gamma = settings->GetGamma();
    for (std::size_t i = 0; i < n; ++i) {
        if (PollCancel()) return false;
        faultIn.Through(PackedSize(i + 1) * sizeof(double));
        const SVMDataRow& x = *dataSet->GetRow(i);
        if (rbf) {
            double* run = out;
            const std::size_t nx = std::min(x.indices.size(), x.values.size());
            // The rows j in chunks on the stack: nothing allocated.
            constexpr std::size_t kChunk = 64;
            SparseRowView rows[kChunk];
            for (std::size_t j0 = 0; j0 <= i; j0 += kChunk) {
                const std::size_t count = std::min(kChunk, i + 1 - j0);
                for (std::size_t k = 0; k < count; ++k) {
                    const SVMDataRow& y = *dataSet->GetRow(j0 + k);
                    rows[k] = {y.indices.data(), y.values.data(), std::min(y.indices.size(), y.values.size())};
                }
                SparseSquaredDistances(x.indices.data(), x.values.data(), nx, rows, count, run + j0);
            }
            for (std::size_t k = 0; k <= i; ++k) run[k] = -(run[k] * gamma);
            SVMKernelBlockCore::Exp(run, i + 1, run);
            out += i + 1;
            for (std::size_t k = 0; k <= i; ++k) finite = finite && std::isfinite(run[k]);
        } else if (kernel != nullptr) {
            for (std::size_t j = 0; j <= i; ++j) {
                const SVMDataRow& y = *dataSet->GetRow(j);
                const double k = kernel->EvaluateSparse(x.indices, x.values, y.indices, y.values);
                finite = finite && std::isfinite(k);
                *out++ = k;
            }
        } else {
            out = std::fill_n(out, i + 1, 0.0);
        }
        evaluations += i + 1;
        meter.Done(evaluations);
    }
    return true;
}

bool SVMKernelMatrix::ComputeDense(std::size_t n, bool& finite, HugePageFaultIn& faultIn) {
    const std::size_t features = FeaturesOfRows(n);
    // Rows j of one block (128 KB, or 64 rows of wide data) stay in the
    // second-level cache while every later row i is evaluated against them;
    // the block is all the extra memory.
    const std::size_t blockRows = std::clamp<std::size_t>(16384 / std::max<std::size_t>(features, 1), 64, 2048) / 8 * 8;
    SVMDenseRowBlock block;
    block.SetKernel(*settings);
    double* out = values.get();
    // The values done so far, not the rows: a block's pass covers every later row.
    WorkMeter meter(WorkListenerOf(*settings), ZanSvm::BuildStage::KernelMatrixComputed, PackedSize(n));
    for (std::size_t j0 = 0; j0 < n; j0 += blockRows) {
        const std::size_t end = std::min(n, j0 + blockRows);
        block.Reset(end - j0, features);
        for (std::size_t j = j0; j < end; ++j) block.SetRow(j - j0, *dataSet->GetRow(j));
        for (std::size_t i = j0; i < n; ++i) {
            if (PollCancel()) return false;
            const std::size_t count = std::min(i + 1, end) - j0;
            faultIn.Through((PackedIndex(i, j0) + count) * sizeof(double));
            double* run = out + PackedIndex(i, j0);
            block.Evaluate(*dataSet->GetRow(i), 0, count, run);
            if (!SVMKernelBlockCore::AllFinite(run, count)) finite = false;
            evaluations += count;
            meter.Done(evaluations);
        }
    }
    return true;
}

bool SVMKernelMatrix::ComputeGroups(std::size_t n, bool& finite, bool& applied, HugePageFaultIn& faultIn) {
    applied = false;
    const std::int32_t type = settings->GetKernelType();
    SVMKernelBlockCore probe;
    if (!SVMDenseRowBlock::IsEnabled() || !probe.SetKernel(type, 0.0, 0.0, 0)) return true;
    std::vector<SparseRowView> views(n);
    for (std::size_t i = 0; i < n; ++i) {
        const SVMDataRow& row = *dataSet->GetRow(i);
        views[i] = {row.indices.data(), row.values.data(), std::min(row.indices.size(), row.values.size())};
    }
    SVMSparseGroups groups;
    if (!groups.Assign(views.data(), n)) return true;
    applied = true;
    const double gamma = settings->GetGamma();
    const double coef0 = settings->GetBias();
    const std::int32_t degree = settings->GetDegree();
    // The groups of 128 rows j (some 75 KB at 10 entries a row over 500
    // columns) stay in the second-level cache while every later row i is
    // evaluated against them.
    constexpr std::size_t kBlockRows = 16 * SVMSparseGroups::kGroupRows;
    const bool rbf = type == SVMKernelBlockCore::RBF;
    constexpr std::size_t kRows = SVMSparseGroups::kMaxQueries;
    SVMSparseGroups::Query query[kRows];
    const SVMSparseGroups::Query* queries[kRows];
    double sums[kRows][kBlockRows];
    double* runs[kRows];
    for (std::size_t q = 0; q < kRows; ++q) {
        queries[q] = &query[q];
        runs[q] = sums[q];
    }
    double* out = values.get();
    WorkMeter meter(WorkListenerOf(*settings), ZanSvm::BuildStage::KernelMatrixComputed, PackedSize(n));
    for (std::size_t j0 = 0; j0 < n; j0 += kBlockRows) {
        const std::size_t end = std::min(n, j0 + kBlockRows);
        for (std::size_t i = j0; i < n;) {
            if (PollCancel()) return false;
            // Squared distances of several rows at a time over the longest
            // run: they share the loads of the groups.
            const std::size_t rows = rbf ? std::min(kRows, n - i) : 1;
            // Assign checked every row, so the queries fit as well.
            for (std::size_t q = 0; q < rows; ++q) {
                query[q].Set(groups, views[i + q].indices, views[i + q].values, views[i + q].count);
            }
            if (rbf) groups.SquaredDistances(queries, rows, j0, std::min(i + rows, end), runs);
            for (std::size_t q = 0; q < rows; ++q, ++i) {
                const std::size_t count = std::min(i + 1, end) - j0;
                faultIn.Through((PackedIndex(i, j0) + count) * sizeof(double));
                double* run = out + PackedIndex(i, j0);
                if (rbf) {
                    std::copy(sums[q], sums[q] + count, run);
                    SVMKernelBlockCore::FinishSums(type, gamma, coef0, degree, run, count);
                } else {
                    groups.Evaluate(type, gamma, coef0, degree, query[q], j0, j0 + count, run);
                }
                for (std::size_t k = 0; k < count; ++k) finite = finite && std::isfinite(run[k]);
                evaluations += count;
            }
            meter.Done(evaluations);
        }
    }
    return true;
}

bool SVMKernelMatrix::ComputedWith(const SVMDataSet* data, const SVMSettings& kernelSettings) const {
    const double gamma = kernelSettings.GetGamma();
    const double bias = kernelSettings.GetBias();
    return computedType >= 0 && data == dataSet && kernelSettings.GetKernelType() == computedType &&
           std::memcmp(&gamma, &computedGamma, sizeof gamma) == 0 && std::memcmp(&bias, &computedBias, sizeof bias) == 0 &&
           kernelSettings.GetDegree() == computedDegree;
}

ZanStatus SVMKernelMatrix::Compute() {
    ZanStatus result;
    square = false;
    evaluations = 0;
    usedDenseBlocks = false;
    onDemand = false;
    computedType = -1;
    if (settings != nullptr) {
        computedType = settings->GetKernelType();
        computedGamma = settings->GetGamma();
        computedBias = settings->GetBias();
        computedDegree = settings->GetDegree();
    }
    if (settings == nullptr) {
        // Nothing to say which kernel; as for an unknown kernel type every value is 0.0.
        std::fill(values.get(), values.get() + PackedSize(numOfRows), 0.0);
        return result;
    }
    SVMKernelGuard guard(*settings);
    const SVMKernelFunction* kernel = GetKernelFunction(guard.Get());
    // The array was sized at construction; rows added later have no room.
    const std::size_t n = std::min(numOfRows, dataSet != nullptr ? dataSet->GetNumOfRows() : std::size_t{0});
    bool stopped = false;
    // A NaN or infinite kernel value (a NaN Bias, an overflowing power or
    // exponent) makes every solver step meaningless: the build must not train on it.
    bool finite = true;
    const bool dense = kernel != nullptr && UseDenseBlocks(n);
    if (dense && allowRowsOnDemand) {
        const std::size_t features = FeaturesOfRows(n);
        if (UseRowsOnDemand(n, features)) {
            try {
                SetUpRowsOnDemand(n, features);
                usedDenseBlocks = true;
                onDemand = true;
                // Ready: the rows follow as the solver asks for them.
                WorkMeter meter(WorkListenerOf(*settings), ZanSvm::BuildStage::KernelMatrixComputed, PackedSize(n));
                meter.Done(PackedSize(n));
                if (!PollCancel()) status = result;
                return result;
            } catch (const std::bad_alloc&) {
                // Computing the whole matrix needs less.
                rowBlocks.clear();
                diagonal.clear();
                rowDone.clear();
                evaluations = 0;
            }
        }
    }
    HugePageFaultIn faultIn(values.get(), PackedSize(n) * sizeof(double));
    if (dense) {
        try {
            usedDenseBlocks = true;
            stopped = !ComputeDense(n, finite, faultIn);
        } catch (const std::bad_alloc&) {
            usedDenseBlocks = false;
            // No room for a block: the merge needs none and gives the same values.
            evaluations = 0;
            finite = true;
            stopped = !ComputeMerge(kernel, n, finite, faultIn);
        }
    } else {
        bool applied = false;
        if (kernel != nullptr) {
            try {
                stopped = !ComputeGroups(n, finite, applied, faultIn);
            } catch (const std::bad_alloc&) {
                // No room for the groups: the merge needs none and gives the same values.
                applied = false;
            }
        }
        if (!applied) {
            evaluations = 0;
            finite = true;
            stopped = !ComputeMerge(kernel, n, finite, faultIn);
        }
    }
    // The square's room is written only if the square is made: advice alone.
    if (roomForSquare && faultIn.KeptHugePages()) AdviseHugePages(values.get(), numOfRows * numOfRows * sizeof(double));
    if (stopped) {
        result = ZanStatus(ZanSvm::StatusCode::Cancelled, false);
        status = result;
    } else if (!finite) {
        result = ZanStatus(ZanSvm::StatusCode::NonFiniteKernel, false);
        status = result;
    }
    if (!PollCancel() && !status.IsError()) status = result;
    return result;
}

bool SVMKernelMatrix::UseRowsOnDemand(std::size_t n, std::size_t features) const {
    const RowsOnDemand mode = GetRowsOnDemand();
    if (mode == RowsOnDemand::Never || roomForSquare || n == 0 || n != numOfRows) return false;
    if (settings->GetKernelType() != SVMConst::RBF) return false;
    if (mode == RowsOnDemand::WherePays &&
        (PackedSize(n) * sizeof(double) < kMinEvaluatedMatrixBytes || !EvaluationPays(features))) {
        return false;
    }
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const SVMDataRow& row = *dataSet->GetRow(i);
        const std::size_t count = std::min(row.indices.size(), row.values.size());
        for (std::size_t k = 0; k < count; ++k) {
            // A NaN is taken too: then no bound holds.
            const double a = std::fabs(row.values[k]);
            if (!(a <= largest)) largest = a;
        }
    }
    // A bound on gamma times a squared distance: well inside the doubles,
    // no difference, square, sum, product or exp is NaN or infinite, so
    // the whole Compute would have found every value finite too.
    const double gamma = settings->GetGamma();
    const double bound = gamma * static_cast<double>(features) * (2.0 * largest) * (2.0 * largest);
    return std::isfinite(largest) && gamma > 0.0 && bound < 1e300;
}

void SVMKernelMatrix::SetUpRowsOnDemand(std::size_t n, std::size_t features) {
    const std::size_t blocks = (n + kOnDemandBlockRows - 1) / kOnDemandBlockRows;
    rowBlocks.resize(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        SVMDenseRowBlock& block = rowBlocks[b];
        block.SetKernel(*settings);
        const std::size_t first = b * kOnDemandBlockRows;
        const std::size_t count = std::min(kOnDemandBlockRows, n - first);
        block.Reset(count, features);
        for (std::size_t k = 0; k < count; ++k) block.SetRow(k, *dataSet->GetRow(first + k));
    }
    diagonal.resize(n);
    for (std::size_t r = 0; r < n; ++r) {
        const std::size_t at = r % kOnDemandBlockRows;
        rowBlocks[r / kOnDemandBlockRows].Evaluate(*dataSet->GetRow(r), at, at + 1, &diagonal[r]);
    }
    rowDone.assign(n, 0);
    onDemandFeatures = features;
    evaluations = n;
    // Rows are written where the solver asks for them: a huge page per
    // scattered row would fault in far more than is written.
    AdviseSmallPages(values.get(), PackedSize(n) * sizeof(double));
}

void SVMKernelMatrix::ComputeRow(std::size_t r) {
    const SVMDataRow& x = *dataSet->GetRow(r);
    double* run = values.get() + PackedIndex(r, 0);
    for (std::size_t first = 0; first <= r; first += kOnDemandBlockRows) {
        const std::size_t count = std::min(kOnDemandBlockRows, r + 1 - first);
        rowBlocks[first / kOnDemandBlockRows].Evaluate(x, 0, count, run + first);
    }
    rowDone[r] = 1;
    evaluations += r + 1;
}

void SVMKernelMatrix::EnsureAll() {
    if (!onDemand) return;
    for (std::size_t r = 0; r < numOfRows; ++r) EnsureRow(r);
}

bool SVMKernelMatrix::AssignRowBlock(const std::vector<std::uint32_t>& rows, SVMDenseRowBlock& block) const {
    if (!onDemand || !block.SetKernel(*settings)) return false;
    try {
        // The matrix's own width, so that a row's features beyond those of
        // the block's rows are summed in the same order as in the matrix.
        block.Reset(rows.size(), onDemandFeatures);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k] >= numOfRows) return false;
        block.SetRow(k, *dataSet->GetRow(rows[k]));
    }
    return true;
}
