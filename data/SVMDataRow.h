#ifndef ZANSVM_DATA_SVMDATAROW_H
#define ZANSVM_DATA_SVMDATAROW_H

#include <cstdint>
#include <vector>

// One prepared case: the target value and the sparse design row. Columns
// without an entry are 0; indices are 0-based and strictly increasing.
class SVMDataRow {
public:
    double target = -1.0;
    std::vector<std::int32_t> indices;
    std::vector<double> values;
};

#endif
