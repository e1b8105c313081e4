#ifndef ZANSVM_INTERFACE_ZANSTATUS_H
#define ZANSVM_INTERFACE_ZANSTATUS_H

#include <cstdint>
#include <vector>

#include "interface/ZanSvmExport.h"

namespace ZanSvm {

// The outcome of an operation: a code, a severity (-1 error, 0 OK,
// +1 warning) and three integer and three real data values.
// The status codes are listed in interface/StatusCodes.h.
class ZANSVM_EXPORT ZanStatus {
public:
    ZanStatus();
    ZanStatus(long code, bool isWarning);
    ZanStatus(const ZanStatus& other) = default;
    ZanStatus& operator=(const ZanStatus& other);

    bool operator==(const ZanStatus& other) const;
    bool operator!=(const ZanStatus& other) const { return !(*this == other); }

    bool IsOK() const;
    bool IsError() const;
    bool IsWarning() const;
    int GetErrorCode() const;

    // The index is not checked; pass 0, 1 or 2.
    long GetDiscreteDatum(unsigned index) const;
    void SetDiscreteDatum(unsigned index, long value);
    double GetScaleDatum(unsigned index) const;
    void SetScaleDatum(unsigned index, double value);

    std::int32_t fErrorCode;
    std::int16_t fSeverity;
    std::int32_t fDiscreteData[3];
    double fScaleData[3];
};

// Appends a warning to a list unless it is not a warning or an equal status
// is already present; returns whether it was added.
ZANSVM_EXPORT bool AddWarning(std::vector<ZanStatus>& list, const ZanStatus& status);

// The outcome of an operation that ended with `outcome` while `warnings`
// were collected: an error stands, otherwise the last warning wins.
ZANSVM_EXPORT ZanStatus ResolveOutcome(const ZanStatus& outcome, const std::vector<ZanStatus>& warnings);

}  // namespace ZanSvm

#endif
