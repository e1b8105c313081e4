#include "data/SVMDataScale.h"

#include <cmath>

#include "core/ModelArithmetic.h"
#include "zancommonr/ZanMV.h"

SVMDataScale::SVMDataScale(int dataColumn_, int sourceIndex_, double min, double max, double lowerBound,
                           double upperBound)
    : entry{dataColumn_, 0.0},
      dataColumn(dataColumn_),
      fMin(min),
      fMax(max),
      fLowerBound(lowerBound),
      fUpperBound(upperBound),
      sourceIndex(sourceIndex_),
      hasEntry(false) {}

SVMDataScale::~SVMDataScale() = default;

double SVMDataScale::Prepare(double value, bool scale) const {
    if (!scale) return value;
    return ScaleValue(value, fMin, fMax, fLowerBound, fUpperBound);
}

void SVMDataScale::SetValue(double value, bool scale) {
    const double v = Prepare(value, scale);
    entry.column = dataColumn;
    entry.value = v;
    hasEntry = (v != 0.0);  // a NaN differs from 0.0 and yields an entry
}

bool SVMDataScale::HasEntry() { return hasEntry; }

SVMDataEntry* SVMDataScale::GetEntry() {
    hasEntry = false;
    return &entry;
}

void SVMDataScale::Display(std::ostream& out) {
    out << "Index in source varlist: " << sourceIndex << ", Source variable type = Continuous." << std::endl;
    out << "Index of DataColum now: " << dataColumn << ", fMin = " << fMin << ", fMax = " << fMax
        << ", fLowerBound = " << fLowerBound << ", fUpperBound = " << fUpperBound << std::endl;
}

int SVMDataScale::GetSourceIndex() const { return sourceIndex; }

bool SVMDataScale::AcceptsValue(double value, bool scale) const {
    if (value == ZanMV::gMissingValue || !std::isfinite(value)) return false;
    // The rescaled value must stay finite too (a huge value over a tiny range
    // overflows); an unscaled value is used as it is, whatever the range.
    return std::isfinite(Prepare(value, scale));
}
