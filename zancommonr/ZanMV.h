#ifndef ZANCOMMONR_ZANMV_H
#define ZANCOMMONR_ZANMV_H

#include <cfloat>

namespace ZanMV {
// The system-missing value: the most negative finite double.
inline constexpr double gMissingValue = -DBL_MAX;
}

#endif
