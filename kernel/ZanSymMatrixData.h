#ifndef ZANSVM_KERNEL_ZANSYMMATRIXDATA_H
#define ZANSVM_KERNEL_ZANSYMMATRIXDATA_H

#include <cstdint>
#include <vector>

#include "interface/ZanSvmExport.h"

namespace ZANSVMMATH {

// A symmetric matrix of doubles kept as its packed lower triangle, row by
// row: element (r, c) with c <= r at r(r+1)/2 + c. It can also be read as a
// square grid of equal square blocks. A matrix whose storage could not be
// allocated has -1 rows and no values. Reads outside the matrix give the
// system-missing value.
class ZANSVM_EXPORT ZanSymMatrixData {
public:
    ZanSymMatrixData();
    explicit ZanSymMatrixData(int n);
    ZanSymMatrixData(int numOfBlocks, int blockSize);
    ZanSymMatrixData(const ZanSymMatrixData& other);
    ZanSymMatrixData& operator=(const ZanSymMatrixData& other);
    ~ZanSymMatrixData();

    bool IsValidMatrix() const;
    int GetNRows() const;
    int GetNBlocks() const;
    int GetBlockSize() const;

    double GetElem(int r, int c) const;
    double GetElem(int blockRow, int blockCol, int rowInBlock, int colInBlock) const;
    // Writes element (r, c) and so also (c, r); false outside the matrix.
    bool SetElem(int r, int c, double value);
    void GetDiagonal(std::vector<double>& out) const;
    bool GetRow(int r, std::vector<double>& out) const;
    // The packed lower triangle.
    const std::vector<double>& GetData() const;

    void Display() const;

protected:
    // Sizes data for an n x n packed triangle; a failed allocation sets n to -1.
    // A non-positive n empties data. Returns n >= 0.
    static bool ResizeNRows(std::vector<double>& data, int& n);

private:
    std::int32_t nRows;
    std::int32_t nBlocks;
    std::int32_t blockSize;
    std::vector<double> data;
};

// out = A x. False, out untouched, when x does not have A's order.
ZANSVM_EXPORT bool MultiplyVector(const ZanSymMatrixData& a, const std::vector<double>& x, std::vector<double>& out);
// y' A x; the system-missing value when x or y does not have A's order.
ZANSVM_EXPORT double BilinearForm(const ZanSymMatrixData& a, const std::vector<double>& x,
                                  const std::vector<double>& y);

}  // namespace ZANSVMMATH

#endif
