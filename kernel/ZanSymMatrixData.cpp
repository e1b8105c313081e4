/*
 * Stores a symmetric matrix as its lower triangle and multiplies it with vectors. The order
 * doubles as the status: ResizeNRows sets it to -1 when storage cannot be had, and the range tests
 * of the accessors then reject every index. The block count and block size only translate block
 * coordinates into plain ones; the storage does not depend on them. MultiplyVector and
 * BilinearForm read the packed values directly through one shared row product.
 */
#include "kernel/ZanSymMatrixData.h"

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>

#include "zancommonr/ZanComponentDisplay.h"
#include "zancommonr/ZanMV.h"

namespace ZANSVMMATH {

namespace {

// Position of (r, c) in the packed triangle; callers have range-tested both.
inline std::size_t Packed(int r, int c) {
    // Ordering the two indices makes (r, c) and (c, r) share one position: (2, 5) and (5, 2) both
    // give 15 + 2 = 17.
    const std::size_t hi = static_cast<std::size_t>(r > c ? r : c);
    const std::size_t lo = static_cast<std::size_t>(r > c ? c : r);
    return hi * (hi + 1) / 2 + lo;
}

// Row i of the packed matrix of the given order times x: j <= i from row i's
// own run, j > i from column i of the later rows.
inline double RowTimes(const std::vector<double>& packed, std::size_t order, std::size_t i,
                       const std::vector<double>& x) {
    double sum = 0.0;
    const std::size_t rowStart = i * (i + 1) / 2;
    for (std::size_t j = 0; j <= i; ++j) sum += packed[rowStart + j] * x[j];
    // Below the diagonal the step between rows grows, so each position is worked out anew. For
    // order 3 and i = 1, the first loop reads positions 1 and 2 and this one reads 4.
    for (std::size_t j = i + 1; j < order; ++j) sum += packed[j * (j + 1) / 2 + i] * x[j];
    return sum;
}

}  // namespace

ZanSymMatrixData::ZanSymMatrixData() : nRows(0), nBlocks(0), blockSize(0), data() {}

// The whole matrix counts as one block. If the allocation fails, nRows becomes -1 while the block
// size keeps the requested order.
ZanSymMatrixData::ZanSymMatrixData(int n) : nRows(std::max(n, 0)), nBlocks(1), blockSize(std::max(n, 0)), data() {
    if (ResizeNRows(data, nRows)) std::fill(data.begin(), data.end(), 0.0);
}

// If either argument is not positive, the result is a valid 0 x 0 matrix with no blocks.
ZanSymMatrixData::ZanSymMatrixData(int numOfBlocks, int blockSize_)
    : nRows(0), nBlocks(0), blockSize(0), data() {
    if (numOfBlocks > 0 && blockSize_ > 0) {
        nBlocks = numOfBlocks;
        blockSize = blockSize_;
        // An order beyond int cannot be addressed; it is treated like a
        // failed allocation.
        const long long order = static_cast<long long>(numOfBlocks) * blockSize_;
        // 50000 blocks of size 50000 would give an order of 2500000000, above INT_MAX, so the
        // order becomes -1 and ResizeNRows reserves nothing.
        nRows = order > INT_MAX ? -1 : static_cast<std::int32_t>(order);
    }
    if (ResizeNRows(data, nRows)) std::fill(data.begin(), data.end(), 0.0);
}

ZanSymMatrixData::ZanSymMatrixData(const ZanSymMatrixData& other)
    : nRows(other.nRows), nBlocks(other.nBlocks), blockSize(other.blockSize), data() {
    // A source with -1 rows yields a copy with -1 rows and no data.
    if (ResizeNRows(data, nRows)) std::copy(other.data.begin(), other.data.end(), data.begin());
}

ZanSymMatrixData& ZanSymMatrixData::operator=(const ZanSymMatrixData& other) {
    if (this == &other) return *this;
    nRows = other.nRows;
    nBlocks = other.nBlocks;
    blockSize = other.blockSize;
    if (ResizeNRows(data, nRows)) std::copy(other.data.begin(), other.data.end(), data.begin());
    return *this;
}

ZanSymMatrixData::~ZanSymMatrixData() = default;

// Takes the wanted order in n and sets it to -1 on failure, so callers pass their own nRows. Order
// 0 succeeds with empty storage. Values already present survive the resize, which is why callers
// fill or copy afterwards.
bool ZanSymMatrixData::ResizeNRows(std::vector<double>& values, int& n) {
    if (n > 0) {
        // Order 4 needs 4 * 5 / 2 = 10 values.
        const std::size_t count = static_cast<std::size_t>(n) * (static_cast<std::size_t>(n) + 1) / 2;
        try {
            values.resize(count);
        } catch (const std::bad_alloc&) {
            n = -1;
        } catch (const std::length_error&) {
            n = -1;
        }
    }
    if (n <= 0) std::vector<double>().swap(values);
    return n >= 0;
}

// A 0 x 0 matrix counts as valid; a negative order marks the failed state.
bool ZanSymMatrixData::IsValidMatrix() const { return nRows >= 0; }

int ZanSymMatrixData::GetNRows() const { return nRows; }

int ZanSymMatrixData::GetNBlocks() const { return nBlocks; }

int ZanSymMatrixData::GetBlockSize() const { return blockSize; }

double ZanSymMatrixData::GetElem(int r, int c) const {
    if (r < 0 || r >= nRows || c < 0 || c >= nRows) return ZanMV::gMissingValue;
    return data[Packed(r, c)];
}

double ZanSymMatrixData::GetElem(int blockRow, int blockCol, int rowInBlock, int colInBlock) const {
    // Computed wide so that large block indices cannot overflow.
    const long long r = static_cast<long long>(blockRow) * blockSize + rowInBlock;
    const long long c = static_cast<long long>(blockCol) * blockSize + colInBlock;
    // Tested before the casts below, since the wide values may not fit in an int. Just the
    // resulting position is checked: with block size 3, row 4 of block 0 is row 1 of block 1.
    if (r < 0 || r >= nRows || c < 0 || c >= nRows) return ZanMV::gMissingValue;
    return GetElem(static_cast<int>(r), static_cast<int>(c));
}

bool ZanSymMatrixData::SetElem(int r, int c, double value) {
    if (r < 0 || r >= nRows || c < 0 || c >= nRows) return false;
    // One write changes both (r, c) and (c, r).
    data[Packed(r, c)] = value;
    return true;
}

void ZanSymMatrixData::GetDiagonal(std::vector<double>& out) const {
    // A matrix without storage (-1 rows) has an empty diagonal.
    const std::size_t n = static_cast<std::size_t>(std::max(nRows, 0));
    if (out.size() != n) out.resize(n);
    // The diagonal element ends each packed row: positions 0, 2 and 5 for order 3.
    for (std::size_t i = 0; i < n; ++i) out[i] = data[i * (i + 1) / 2 + i];
}

bool ZanSymMatrixData::GetRow(int r, std::vector<double>& out) const {
    if (r < 0 || r >= nRows) return false;
    const std::size_t n = static_cast<std::size_t>(nRows);
    if (out.size() != n) out.resize(n);
    for (int c = 0; c < nRows; ++c) out[static_cast<std::size_t>(c)] = data[Packed(r, c)];
    return true;
}

// Refers to the matrix's own storage, so a later assignment to the matrix changes what the caller
// sees.
const std::vector<double>& ZanSymMatrixData::GetData() const { return data; }

void ZanSymMatrixData::Display() const {
    ZanComponentDisplay::DisplayText(1, "ZanSymMatrixData display start");
    ZanComponentDisplay::DisplayI("The number of rows", nRows);
    ZanComponentDisplay::DisplayI("The number of blocks", nBlocks);
    ZanComponentDisplay::DisplayI("The block size", blockSize);
    ZanComponentDisplay::DisplayDVTR("Lower triangular", data, nRows);
    ZanComponentDisplay::DisplayText(1, "ZanSymMatrixData display end");
}

// out must not be the same vector as x, because out[i] is written while later rows still read all
// of x. On false, out is unchanged.
bool MultiplyVector(const ZanSymMatrixData& a, const std::vector<double>& x, std::vector<double>& out) {
    const int n = a.GetNRows();
    if (n < 0 || x.size() != static_cast<std::size_t>(n)) return false;
    const std::vector<double>& packed = a.GetData();
    const std::size_t order = static_cast<std::size_t>(n);
    if (out.size() != order) out.resize(order);
    for (std::size_t i = 0; i < order; ++i) out[i] = RowTimes(packed, order, i, x);
    return true;
}

// Sums y[i] times row i of a times x without a temporary vector. For packed values {2, 1, 3}, x =
// {1, 2} and y = {1, 1}, the row products are 4 and 7 and the result is 11.
double BilinearForm(const ZanSymMatrixData& a, const std::vector<double>& x, const std::vector<double>& y) {
    const int n = a.GetNRows();
    // The sign is tested first, because -1 cast to size_t would become a huge length.
    if (n < 0 || x.size() != static_cast<std::size_t>(n) || y.size() != static_cast<std::size_t>(n)) {
        return ZanMV::gMissingValue;
    }
    const std::vector<double>& packed = a.GetData();
    const std::size_t order = static_cast<std::size_t>(n);
    double total = 0.0;
    for (std::size_t i = 0; i < order; ++i) total += y[i] * RowTimes(packed, order, i, x);
    return total;
}

}  // namespace ZANSVMMATH
