#ifndef ZANSVM_KERNEL_ZANRECTMATRIXDATA_H
#define ZANSVM_KERNEL_ZANRECTMATRIXDATA_H

#include <cstdint>
#include <vector>

#include "interface/ZanSvmExport.h"

namespace ZANSVMMATH {

// A dense rectangular matrix of doubles stored row by row: element (r, c)
// at r * columns + c. Reads outside the matrix give the system-missing value,
// false or a null pointer. A matrix whose storage could not be allocated is
// 0 x 0.
class ZANSVM_EXPORT ZanRectMatrixData {
public:
    ZanRectMatrixData();
    ZanRectMatrixData(int rows, int columns);
    ZanRectMatrixData(const ZanRectMatrixData& other);
    ZanRectMatrixData& operator=(const ZanRectMatrixData& other);
    ~ZanRectMatrixData();

    int GetNRows() const;
    int GetNCols() const;
    double GetElem(int r, int c) const;
    // Writes element (r, c); false outside the matrix.
    bool SetElem(int r, int c, double value);
    bool GetRow(int r, std::vector<double>& out) const;
    bool GetCol(int c, std::vector<double>& out) const;
    // Null outside the matrix, and when the matrix has no element at all
    // (rows without columns, or columns without rows).
    const double* GetRowPtr(int r) const;
    const double* GetColPtr(int c) const;

    void Display() const;

private:
    std::int32_t nRows;
    std::int32_t nCols;
    std::vector<double> data;
};

}  // namespace ZANSVMMATH

#endif
