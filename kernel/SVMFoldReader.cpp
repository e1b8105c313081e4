/*
 * Chooses once per fold between reading and evaluating, and each At follows that choice. Prepare
 * must run again when the functions change, since blocks[k] holds the rows of functions[k].
 */
#include "kernel/SVMFoldReader.h"

#include <algorithm>
#include <new>

#include "data/SVMDataSet.h"
#include "kernel/SVMKernelMatrix.h"

SVMFoldReader::SVMFoldReader(SVMKernelMatrix& matrix_, const SVMDataSet& rows_) : matrix(matrix_), rows(rows_) {}

void SVMFoldReader::Prepare(const std::vector<SVMFoldFunction>& functions) {
    // Set again only once all blocks and scratch are ready, so any earlier way out leaves At
    // reading the matrix.
    evaluated = false;
    if (!matrix.IsOnDemand()) return;
    try {
        if (blocks.size() < functions.size()) blocks.resize(functions.size());
        std::size_t longest = 0;
        for (std::size_t k = 0; k < functions.size(); ++k) {
            if (!matrix.AssignRowBlock(functions[k].rows, blocks[k])) {
                // Reading needs no block and gives the same values.
                matrix.EnsureAll();
                return;
            }
            longest = std::max(longest, functions[k].rows.size());
        }
        // One buffer serves all functions, so calls must not overlap; lengths 3, 7 and 5 need 7
        // values.
        scratch.resize(longest);
        evaluated = true;
    } catch (const std::bad_alloc&) {
        matrix.EnsureAll();
    }
}

double SVMFoldReader::At(const std::vector<SVMFoldFunction>& functions, std::size_t k, std::size_t r) {
    if (!evaluated) return functions[k].At(matrix, r);
    return functions[k].At(blocks[k], *rows.GetRow(r), scratch.data());
}
