#ifndef ZANSVM_DATA_SVMDATASCALE_H
#define ZANSVM_DATA_SVMDATASCALE_H

#include <cstdint>

#include "data/ISVMDataPreparator.h"

// A continuous predictor, min-max rescaled into [fLowerBound, fUpperBound].
class SVMDataScale : public ISVMDataPreparator {
public:
    SVMDataScale(int dataColumn, int sourceIndex, double min, double max, double lowerBound, double upperBound);
    ~SVMDataScale() override;
    void SetValue(double value, bool scale) override;
    bool HasEntry() override;
    SVMDataEntry* GetEntry() override;
    void Display(std::ostream& out) override;
    int GetSourceIndex() const override;
    bool AcceptsValue(double value, bool scale) const override;

    double GetMin() const { return fMin; }
    double GetMax() const { return fMax; }
    int GetDataColumn() const { return dataColumn; }
    // The prepared value of a raw value; a constant predictor (fMax == fMin)
    // scales to fLowerBound.
    double Prepare(double value, bool scale) const;

private:
    SVMDataEntry entry;
    std::int32_t dataColumn;
    double fMin;
    double fMax;
    double fLowerBound;
    double fUpperBound;
    std::int32_t sourceIndex;
    bool hasEntry;
};

#endif
