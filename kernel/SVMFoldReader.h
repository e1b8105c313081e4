#ifndef ZANSVM_KERNEL_SVMFOLDREADER_H
#define ZANSVM_KERNEL_SVMFOLDREADER_H

#include <cstddef>
#include <vector>

#include "kernel/SVMDenseRowBlock.h"
#include "kernel/SVMFoldFunction.h"

class SVMDataSet;
class SVMKernelMatrix;

// The values of a fold's decision functions at the training rows: read from
// the kernel matrix, or, where its rows are computed on demand, evaluated
// by a block of each function's rows (the matrix's bits), so that the
// held-out rows' own rows of the matrix need not be computed.
class SVMFoldReader {
public:
    SVMFoldReader(SVMKernelMatrix& matrix, const SVMDataSet& rows);

    // Before the values of a fold's functions, after its solve.
    void Prepare(const std::vector<SVMFoldFunction>& functions);
    // functions[k].At(training row r), of the functions last prepared.
    double At(const std::vector<SVMFoldFunction>& functions, std::size_t k, std::size_t r);

private:
    SVMKernelMatrix& matrix;
    const SVMDataSet& rows;
    bool evaluated = false;
    std::vector<SVMDenseRowBlock> blocks;
    std::vector<double> scratch;
};

#endif
