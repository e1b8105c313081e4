/*
 * Holds a row-major matrix of doubles whose size and storage are kept in step. The constructors
 * and the assignment get their storage through one helper that turns an allocation failure into a
 * false result, after which they set both dimensions to 0. The accessors test their indices
 * against those dimensions before they touch the data.
 */
#include "kernel/ZanRectMatrixData.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include "zancommonr/ZanComponentDisplay.h"
#include "zancommonr/ZanMV.h"

namespace ZANSVMMATH {

namespace {

// Fills values with count copies of value; false when the storage cannot be had.
bool Allocate(std::vector<double>& values, std::size_t count) {
    try {
        // Every element starts at 0.0.
        values.assign(count, 0.0);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Swapping with an empty vector gives the old storage back, so a failed assignment does not
    // leave earlier values behind.
    std::vector<double>().swap(values);
    return false;
}

}  // namespace

ZanRectMatrixData::ZanRectMatrixData() : nRows(0), nCols(0), data() {}

// Negative sizes count as 0. The sizes are widened before they are multiplied, because a product
// such as 50000 x 50000 does not fit in an int.
ZanRectMatrixData::ZanRectMatrixData(int rows, int columns)
    : nRows(std::max(rows, 0)), nCols(std::max(columns, 0)), data() {
    if (!Allocate(data, static_cast<std::size_t>(nRows) * static_cast<std::size_t>(nCols))) {
        nRows = 0;
        nCols = 0;
    }
}

ZanRectMatrixData::ZanRectMatrixData(const ZanRectMatrixData& other)
    : nRows(other.nRows), nCols(other.nCols), data() {
    if (Allocate(data, other.data.size())) {
        std::copy(other.data.begin(), other.data.end(), data.begin());
    } else {
        nRows = 0;
        nCols = 0;
    }
}

ZanRectMatrixData& ZanRectMatrixData::operator=(const ZanRectMatrixData& other) {
    // Needed for correctness: Allocate zeroes data before the copy, so assigning a matrix to
    // itself would otherwise erase it.
    if (this == &other) return *this;
    nRows = other.nRows;
    nCols = other.nCols;
    if (Allocate(data, other.data.size())) {
        std::copy(other.data.begin(), other.data.end(), data.begin());
    } else {
        nRows = 0;
        nCols = 0;
    }
    return *this;
}

ZanRectMatrixData::~ZanRectMatrixData() = default;

int ZanRectMatrixData::GetNRows() const { return nRows; }

int ZanRectMatrixData::GetNCols() const { return nCols; }

double ZanRectMatrixData::GetElem(int r, int c) const {
    // The column needs its own test: in a 2 x 3 matrix (0, 3) would otherwise land on position 3,
    // which is element (1, 0).
    if (r < 0 || r >= nRows || c < 0 || c >= nCols) return ZanMV::gMissingValue;
    return data[static_cast<std::size_t>(r) * static_cast<std::size_t>(nCols) + static_cast<std::size_t>(c)];
}

bool ZanRectMatrixData::SetElem(int r, int c, double value) {
    if (r < 0 || r >= nRows || c < 0 || c >= nCols) return false;
    data[static_cast<std::size_t>(r) * static_cast<std::size_t>(nCols) + static_cast<std::size_t>(c)] = value;
    return true;
}

// On false, out is left untouched. A valid row of a matrix without columns returns true and an
// empty out.
bool ZanRectMatrixData::GetRow(int r, std::vector<double>& out) const {
    if (r < 0 || r >= nRows) return false;
    const std::size_t cols = static_cast<std::size_t>(nCols);
    if (out.size() != cols) out.resize(cols);
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(r) * cols);
    std::copy(first, first + static_cast<std::ptrdiff_t>(cols), out.begin());
    return true;
}

bool ZanRectMatrixData::GetCol(int c, std::vector<double>& out) const {
    if (c < 0 || c >= nCols) return false;
    const std::size_t rows = static_cast<std::size_t>(nRows);
    const std::size_t cols = static_cast<std::size_t>(nCols);
    if (out.size() != rows) out.resize(rows);
    for (std::size_t r = 0; r < rows; ++r) out[r] = data[r * cols + static_cast<std::size_t>(c)];
    return true;
}

const double* ZanRectMatrixData::GetRowPtr(int r) const {
    // Rows without columns have no element (r, 0) to point at.
    if (r < 0 || r >= nRows || nCols == 0) return nullptr;
    // The pointer refers to the matrix's own storage, so it must not be used after the matrix is
    // assigned to or destroyed.
    return data.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(nCols);
}

// Consecutive elements of the column lie GetNCols() apart: column 1 of a 2 x 3 matrix is at
// positions 1 and 4.
const double* ZanRectMatrixData::GetColPtr(int c) const {
    if (c < 0 || c >= nCols || nRows == 0) return nullptr;
    return data.data() + static_cast<std::size_t>(c);
}

void ZanRectMatrixData::Display() const {
    ZanComponentDisplay::DisplayText(1, "ZanRectMatrixData display start");
    ZanComponentDisplay::DisplayI("Number of rows", nRows);
    ZanComponentDisplay::DisplayI("Number of columns", nCols);
    for (int r = 0; r < nRows; ++r) {
        // A space, at most 10 digits and the terminator need 12 characters.
        char number[16];
        std::snprintf(number, sizeof number, " %d", r);
        // Rows without columns print their label with no values.
        ZanComponentDisplay::DisplayDA(std::string("row ") + number + ": ", GetRowPtr(r), nCols, false);
    }
    ZanComponentDisplay::DisplayText(1, "ZanRectMatrixData display end");
}

}  // namespace ZANSVMMATH
