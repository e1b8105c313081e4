/*
 * Keeps a variable's category values, user-missing values and invalid range, which setters fill
 * and getters expose. Lists are returned as pointers into this object, so they last no longer than
 * it does and show later changes. Flags record whether a missing-value list or a range was ever
 * set, which keeps "set but empty" apart from "not set".
 */
#include "zancommonr/VariableValueInfo.h"

#include <algorithm>
#include <utility>

VariableValueInfo::VariableValueInfo() = default;

VariableValueInfo::~VariableValueInfo() = default;

int VariableValueInfo::GetNumValues() const { return static_cast<int>(fValues.size()); }

std::string VariableValueInfo::GetValueAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= fValues.size()) return std::string();
    return fValues[static_cast<std::size_t>(index)];
}

const std::vector<std::string>* VariableValueInfo::GetValueLabels() const { return &fValueLabels; }

const std::vector<double>* VariableValueInfo::GetNumMissingValues() const {
    return fHasNumMissing ? &fNumMissing : nullptr;
}

const std::vector<std::string>* VariableValueInfo::GetStrMissingValues() const {
    return fHasStrMissing ? &fStrMissing : nullptr;
}

const std::vector<std::string>* VariableValueInfo::GetMissingValueLabels() const { return &fMissingLabels; }

bool VariableValueInfo::GetInvalidRange(double& lower, double& upper) const {
    // Without a range the caller's two variables are left untouched.
    if (!fHasInvalidRange) return false;
    lower = fInvalidLower;
    upper = fInvalidUpper;
    return true;
}

void VariableValueInfo::SetValues(std::vector<std::string> values, std::vector<std::string> labels) {
    // Value labels are kept as given, so a host may supply fewer labels than values.
    fValues = std::move(values);
    fValueLabels = std::move(labels);
}

void VariableValueInfo::PadMissingLabels() {
    // One label list serves both missing-value lists; it is never shorter than either.
    const std::size_t n = std::max(fNumMissing.size(), fStrMissing.size());
    // Only ever grows the list. With 3 numeric and 2 string missing values and one label given,
    // two empty labels are added.
    if (fMissingLabels.size() < n) fMissingLabels.resize(n);
}

void VariableValueInfo::SetNumMissingValues(std::vector<double> values, std::vector<std::string> labels) {
    fHasNumMissing = true;
    fNumMissing = std::move(values);
    // Replaces the labels of the other kind as well, since the list is shared; the padding must
    // follow, once both the values and the labels are in place.
    fMissingLabels = std::move(labels);
    PadMissingLabels();
}

void VariableValueInfo::SetStrMissingValues(std::vector<std::string> values, std::vector<std::string> labels) {
    fHasStrMissing = true;
    fStrMissing = std::move(values);
    fMissingLabels = std::move(labels);
    PadMissingLabels();
}

void VariableValueInfo::SetInvalidRange(double lower, double upper) {
    fHasInvalidRange = true;
    fInvalidLower = lower;
    fInvalidUpper = upper;
}

void VariableValueInfo::ClearInvalidRange() {
    fHasInvalidRange = false;
    fInvalidLower = 0.0;
    fInvalidUpper = 0.0;
}
