#ifndef ZANSVM_TOOLS_RECORDENCODER_H
#define ZANSVM_TOOLS_RECORDENCODER_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/columns/CategoryLookup.h"
#include "tools/columns/ColumnTypes.h"
#include "tools/columns/Refusal.h"
#include "tools/csv/CsvTable.h"
#include "zancommonr/Record.h"

// Turns the records of a CSV file into library records laid out like the
// model's variable list, matching the file's columns to the model's by name.
// Continuous cells become numbers, categorical cells category indices, and
// an empty cell the system-missing value.
class RecordEncoder {
public:
    // Throws ToolError (exit status 2) when the file lacks a predictor column
    // of the model, or the target column while targetRequired.
    RecordEncoder(const ColumnTypes& types, const CsvTable& table, bool targetRequired);

    bool HasTarget() const { return fColumnOf[fTypes.GetTargetPosition()] >= 0; }

    // False, with the reason, when a predictor cell is a value the model has
    // not seen (a category outside the training categories, text in a
    // continuous column), or when targetRequired and the target cell is such
    // a value. A target cell that is absent or unknown otherwise becomes the
    // system-missing value: scoring does not read it.
    bool Encode(const CsvRecord& in, ZanCommon::Record& out, Refusal& why) const;

    // The record's target: a category index or a number. False when the
    // file has no target column or the cell is empty or no known value.
    bool TargetValue(const CsvRecord& in, double& value) const;

    // Whether an encoded record holds the system-missing value.
    static bool HasMissing(const ZanCommon::Record& record);

private:
    bool EncodeCell(std::size_t position, const std::string& cell, double& value) const;

    const ColumnTypes& fTypes;
    bool fTargetRequired;
    std::vector<int> fColumnOf;  // per model column: column of this file, -1 if absent
    std::vector<std::optional<CategoryLookup>> fLookups;  // per model column, the categorical ones
};

#endif
