/*
 * Screens encoded records one at a time, column by column in variable-list order, and stops at the
 * first value that bars a record. Blank cells are passed over here, so a record with missing
 * values can still be accepted. The encoded record supplies the numbers to test, while the CSV
 * record supplies the text and line number for the message.
 */
#include "tools/columns/LibraryRowCheck.h"

#include <cmath>
#include <string>
#include <string_view>

#include "core/ModelArithmetic.h"
#include "interface/SVMSettings.h"
#include "tools/runtime/NumberText.h"
#include "zancommonr/ZanMV.h"

// The types are kept by reference and must outlive this object; the scaling settings are copied,
// so later changes to them have no effect here.
LibraryRowCheck::LibraryRowCheck(const ColumnTypes& types, const SVMSettings& settings)
    : fTypes(types),
      fScaling(settings.IsVarScaling()),
      fLower(settings.GetLowerBoundOfPredictors()),
      fUpper(settings.GetUpperBoundOfPredictors()) {}

double LibraryRowCheck::Scaled(const ModelColumn& column, double value) const {
    if (!fScaling) return value;
    // The library's own scaling, wide path included: a value is left out
    // exactly when the library would skip it.
    return ScaleValue(value, column.min, column.max, fLower, fUpper);
}

bool LibraryRowCheck::Accepts(const CsvRecord& in, const ZanCommon::Record& record, Refusal& why) const {
    const std::vector<ModelColumn>& columns = fTypes.GetColumns();
    for (std::size_t i = 0; i < columns.size() && static_cast<int>(i) < record.Size(); ++i) {
        const ModelColumn& column = columns[i];
        if (column.IsCategorical()) continue;
        const double v = record[static_cast<int>(i)];
        // The cell's text only for a refusal: most cells pass.
        const auto cell = [&] { return NumberText::Trim(in.cells[column.trainingIndex]); };
        // A blank cell is encoded with this same code, so only the original text tells a typed
        // number from an absent value.
        if (v == ZanMV::gMissingValue) {
            if (cell().empty()) continue;  // an empty cell, skipped by the library and counted apart
            why.key = "the value " + NumberText::Format(v) + " in column \"" + column.name +
                      "\", the library's code for a missing value";
        } else if (!column.isTarget && !std::isfinite(Scaled(column, v))) {
            // Reached for predictors only: the target's number is not tested for scaling.
            why.key = "a value of column \"" + column.name + "\" whose scaled value is not finite (the range " +
                      NumberText::Format(column.min) + " to " + NumberText::Format(column.max) + " scaled to " +
                      NumberText::Format(fLower) + " to " + NumberText::Format(fUpper) + " overflows)";
        } else {
            continue;
        }
        why.example = "line " + std::to_string(in.line) + ": \"" + std::string(cell()) + "\"";
        return false;
    }
    return true;
}
