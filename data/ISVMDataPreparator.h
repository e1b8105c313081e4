#ifndef ZANSVM_DATA_ISVMDATAPREPARATOR_H
#define ZANSVM_DATA_ISVMDATAPREPARATOR_H

#include <ostream>

#include "data/SVMDataEntry.h"

// Turns one predictor's raw value into the entries it contributes to a row:
// SetValue, then GetEntry while HasEntry.
class ISVMDataPreparator {
public:
    virtual ~ISVMDataPreparator() = default;
    virtual void SetValue(double value, bool scale) = 0;
    virtual bool HasEntry() = 0;
    // Points at a member that the next GetEntry or SetValue overwrites.
    virtual SVMDataEntry* GetEntry() = 0;
    virtual void Display(std::ostream& out) = 0;
    // Index of the predictor's variable in the variable list (and its record position).
    virtual int GetSourceIndex() const = 0;
    // Whether a raw value can be prepared into a sound row; scale as for SetValue.
    virtual bool AcceptsValue(double value, bool scale) const = 0;
};

#endif
