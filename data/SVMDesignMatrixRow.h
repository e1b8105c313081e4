#ifndef ZANSVM_DATA_SVMDESIGNMATRIXROW_H
#define ZANSVM_DATA_SVMDESIGNMATRIXROW_H

#include <cstdint>
#include <vector>

#include "data/ISVMDataPreparator.h"

// A categorical predictor coded as one indicator column per category.
class SVMDesignMatrixRow : public ISVMDataPreparator {
public:
    SVMDesignMatrixRow(int numOfCategories, int firstColumn, int sourceIndex, double valBelongCat, double valNotBelongCat);
    ~SVMDesignMatrixRow() override;
    void SetValue(double value, bool scale) override;
    bool HasEntry() override;
    SVMDataEntry* GetEntry() override;
    void Display(std::ostream& out) override;
    int GetSourceIndex() const override;
    // Only category indices 0 to n-1 (after truncation) are accepted.
    bool AcceptsValue(double value, bool scale) const override;

    int GetNumOfCategories() const { return numOfCategories; }
    int GetFirstColumn() const { return firstColumn; }
    // One entry per value (fValNotBelongCat == 0.0), else one per category.
    bool IsSingleEntryForm() const;

private:
    SVMDataEntry entry;
    std::int32_t numOfCategories;
    std::int32_t firstColumn;
    double fValBelongCat;
    double fValNotBelongCat;
    std::int32_t sourceIndex;
    bool hasEntry;
    std::vector<SVMDataEntry> entries;
    std::int32_t cursor;
};

#endif
