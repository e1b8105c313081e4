#ifndef ZANSVM_DATA_SVMDATAENTRY_H
#define ZANSVM_DATA_SVMDATAENTRY_H

#include <cstdint>

// One entry of a sparse row: a design column and its value.
struct SVMDataEntry {
    std::int32_t column = 0;
    double value = 0.0;
};

#endif
