#include "data/SVMDataScale.h"

#include <cmath>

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

namespace {

// a - b as m * 2^e: halved when the difference itself would overflow.
struct ScaledDifference {
    double m;
    int e;
};

ScaledDifference Difference(double a, double b) {
    const double d = a - b;
    if (std::isfinite(d)) return {d, 0};
    return {a * 0.5 - b * 0.5, 1};
}

// (x - min) / (max - min) * (upper - lower) + lower with mantissas and
// exponents apart, so that no intermediate overflows: the result is finite
// whenever the exact value is.
double PrepareWide(double x, double min, double max, double lower, double upper) {
    const ScaledDifference t = Difference(x, min);
    const ScaledDifference r = Difference(max, min);
    const ScaledDifference b = Difference(upper, lower);
    int et = 0, er = 0, eb = 0;
    const double mt = std::frexp(t.m, &et);
    const double mr = std::frexp(r.m, &er);
    const double mb = std::frexp(b.m, &eb);
    const double q = mt / mr * mb;
    const int e = et + t.e - er - r.e + eb + b.e;
    // Added in two halves: the span may exceed the largest double while the
    // sum with the lower bound does not.
    const double half = std::ldexp(q, e - 1);
    return (half + lower) + half;
}

}  // namespace

double SVMDataScale::Prepare(double value, bool scale) const {
    if (!scale) return value;
    // A constant predictor carries no information; the formula would divide by zero.
    if (fMax == fMin) return fLowerBound;
    const double v = (value - fMin) / (fMax - fMin) * (fUpperBound - fLowerBound) + fLowerBound;
    // An infinite range would make every value its lower bound; any other
    // overflow on the way leaves v infinite or NaN.
    if (std::isfinite(v) && std::isfinite(fMax - fMin)) return v;
    return PrepareWide(value, fMin, fMax, fLowerBound, fUpperBound);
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
