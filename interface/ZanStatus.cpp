/*
 * Implements a status value made of a code, a severity and two small data arrays, plus the helpers
 * that collect warnings and settle a final result. Severity alone decides between success, warning
 * and error.
 */
#include "interface/ZanStatus.h"

namespace ZanSvm {

ZanStatus::ZanStatus()
    : fErrorCode(0), fSeverity(0), fDiscreteData{0, 0, 0}, fScaleData{0.0, 0.0, 0.0} {}

// The code has no influence on severity: even code 0 becomes an error here unless isWarning is
// set.
ZanStatus::ZanStatus(long code, bool isWarning)
    : fErrorCode(static_cast<std::int32_t>(code)),
      fSeverity(static_cast<std::int16_t>(isWarning ? 1 : -1)),
      fDiscreteData{0, 0, 0},
      fScaleData{0.0, 0.0, 0.0} {}

ZanStatus& ZanStatus::operator=(const ZanStatus& other) {
    fErrorCode = other.fErrorCode;
    fSeverity = other.fSeverity;
    for (int i = 0; i < 3; ++i) {
        fDiscreteData[i] = other.fDiscreteData[i];
        fScaleData[i] = other.fScaleData[i];
    }
    return *this;
}

bool ZanStatus::operator==(const ZanStatus& other) const {
    if (fErrorCode != other.fErrorCode || fSeverity != other.fSeverity) return false;
    for (int i = 0; i < 3; ++i) {
        if (fDiscreteData[i] != other.fDiscreteData[i]) return false;
        // NaN data compare unequal, as values do.
        if (!(fScaleData[i] == other.fScaleData[i])) return false;
    }
    return true;
}

bool ZanStatus::IsOK() const { return fSeverity == 0; }
bool ZanStatus::IsError() const { return fSeverity < 0; }
bool ZanStatus::IsWarning() const { return fSeverity > 0; }
int ZanStatus::GetErrorCode() const { return fErrorCode; }

// The index must be 0, 1 or 2; none of the four data accessors checks it.
long ZanStatus::GetDiscreteDatum(unsigned index) const { return fDiscreteData[index]; }
void ZanStatus::SetDiscreteDatum(unsigned index, long value) {
    fDiscreteData[index] = static_cast<std::int32_t>(value);
}
double ZanStatus::GetScaleDatum(unsigned index) const { return fScaleData[index]; }
void ZanStatus::SetScaleDatum(unsigned index, double value) { fScaleData[index] = value; }

bool AddWarning(std::vector<ZanStatus>& list, const ZanStatus& status) {
    if (!status.IsWarning()) return false;
    for (const ZanStatus& s : list) {
        // Duplicates match on data as well as code, so a warning that carries NaN is added every
        // time.
        if (s == status) return false;
    }
    list.push_back(status);
    return true;
}

ZanStatus ResolveOutcome(const ZanStatus& outcome, const std::vector<ZanStatus>& warnings) {
    // An error outranks all warnings; otherwise the last one in the list wins. Adding A, B and A
    // again leaves A, B, so B is returned.
    if (!outcome.IsError() && !warnings.empty()) return warnings.back();
    return outcome;
}

}  // namespace ZanSvm
