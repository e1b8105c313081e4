#ifndef ZANSVM_DATA_SVMDATASET_H
#define ZANSVM_DATA_SVMDATASET_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/ISVMDataPreparator.h"
#include "data/SVMDataRow.h"
#include "interface/CancelHook.h"
#include "interface/ZanStatus.h"
#include "zancommonr/Record.h"

class RecordSource;
class SVMSettings;
class ZanQueryCancel;
class ZanVarList;

// The rows of one record source, one sparse row per usable record, prepared
// by one preparator per predictor (role 4) of the variable list.
class SVMDataSet {
public:
    SVMDataSet(SVMSettings* settings, ZanVarList* varList);
    ~SVMDataSet();
    SVMDataSet(const SVMDataSet&) = delete;
    SVMDataSet& operator=(const SVMDataSet&) = delete;

    ZanSvm::ZanStatus ReadData(RecordSource* source);
    void CreatePreparators();
    // Appends the record's entries to the row and sets its target. Returns
    // false, leaving the row untouched, when the record cannot be prepared
    // (wrong size, missing or non-finite predictor, category out of range,
    // a prepared value that is not finite, or a list with too many columns).
    // The target value is not checked here.
    bool FillRow(const ZanCommon::Record& record, SVMDataRow& row);
    // Whether a target value can be trained on.
    bool IsUsableTarget(double value) const;

    std::size_t GetNumOfRows() const { return rows.size(); }
    const SVMDataRow* GetRow(std::size_t k) const { return rows[k]; }
    int GetNumOfColumns() const { return numOfColumns; }
    int GetTargetIndex() const { return targetIndex; }
    ZanSvm::ZanStatus GetStatus() const { return status; }
    std::size_t GetNumOfSkippedRecords() const { return skippedRecords; }
    const std::vector<ISVMDataPreparator*>& GetPreparators() const { return preparators; }
    SVMSettings* GetSettings() const { return settings; }
    ZanVarList* GetVarList() const { return varList; }

private:
    bool PollCancel();
    void DeleteRows();
    void DeletePreparators();

    ZanSvm::ZanStatus status;
    CancelHook cancelHook;
    SVMSettings* settings;
    ZanVarList* varList;
    std::vector<SVMDataRow*> rows;
    std::vector<ISVMDataPreparator*> preparators;
    std::int32_t numOfColumns;
    std::int32_t targetIndex;
    std::size_t skippedRecords;
    // Number of categories of a categorical target; -1 for a continuous one
    // or when there is no target.
    std::int32_t targetCategories;
    // The settings' VarScaling, read with the bounds by CreatePreparators:
    // a record scored after the host changed the flag is still prepared as
    // the training rows were.
    bool varScaling;
    // Set by CreatePreparators when the predictors need more design columns
    // than a 32-bit index can number; no preparator exists then.
    bool tooManyColumns;
};

#endif
