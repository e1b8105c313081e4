/*
 * Stores one case as a vector of doubles and checks the bounds on each indexed read or write, so a
 * bad index neither throws nor grows the record.
 */
#include "zancommonr/Record.h"

#include <utility>

#include "zancommonr/ZanMV.h"

namespace ZanCommon {

Record::Record() = default;

Record::Record(std::vector<double> values) : fValues(std::move(values)) {}

Record::Record(std::initializer_list<double> values) : fValues(values) {}

int Record::Size() const { return static_cast<int>(fValues.size()); }

double Record::operator[](int index) const {
    // The result is an ordinary finite double, so callers cannot tell a bad index from a stored
    // missing value.
    if (index < 0 || static_cast<std::size_t>(index) >= fValues.size()) return ZanMV::gMissingValue;
    return fValues[static_cast<std::size_t>(index)];
}

void Record::Append(double value) { fValues.push_back(value); }

void Record::Set(int index, double value) {
    // A record keeps its size; writing outside it changes nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= fValues.size()) return;
    fValues[static_cast<std::size_t>(index)] = value;
}

const std::vector<double>& Record::Values() const { return fValues; }

}  // namespace ZanCommon
