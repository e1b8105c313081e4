#include "tools/columns/LibraryRowCheck.h"

#include <cmath>
#include <limits>
#include <string>

#include "interface/SVMSettings.h"
#include "tools/runtime/NumberText.h"
#include "zancommonr/ZanMV.h"

LibraryRowCheck::LibraryRowCheck(const ColumnTypes& types, const SVMSettings& settings)
    : fTypes(types),
      fScaling(settings.IsVarScaling()),
      fLower(settings.GetLowerBoundOfPredictors()),
      fUpper(settings.GetUpperBoundOfPredictors()) {}

double LibraryRowCheck::Scaled(const ModelColumn& column, double value) const {
    if (!fScaling) return value;
    if (column.max == column.min) return fLower;
    // The library scales without intermediate overflow: only a result beyond
    // the largest double fails. The wide type keeps the same promise here.
    const long double v = value, lo = column.min, hi = column.max, l = fLower, u = fUpper;
    const long double scaled = (v - lo) / (hi - lo) * (u - l) + l;
    if (std::fabs(scaled) > static_cast<long double>(std::numeric_limits<double>::max())) return HUGE_VAL;
    return static_cast<double>(scaled);
}

bool LibraryRowCheck::Accepts(const CsvRecord& in, const ZanCommon::Record& record, Refusal& why) const {
    const std::vector<ModelColumn>& columns = fTypes.GetColumns();
    for (std::size_t i = 0; i < columns.size() && static_cast<int>(i) < record.Size(); ++i) {
        const ModelColumn& column = columns[i];
        if (column.IsCategorical()) continue;
        const double v = record[static_cast<int>(i)];
        const std::string cell(NumberText::Trim(in.cells[column.trainingIndex]));
        if (v == ZanMV::gMissingValue) {
            if (cell.empty()) continue;  // an empty cell, skipped by the library and counted apart
            why.key = "the value " + NumberText::Format(v) + " in column \"" + column.name +
                      "\", the library's code for a missing value";
        } else if (!column.isTarget && !std::isfinite(Scaled(column, v))) {
            why.key = "a value of column \"" + column.name + "\" whose scaled value is not finite (the range " +
                      NumberText::Format(column.min) + " to " + NumberText::Format(column.max) + " scaled to " +
                      NumberText::Format(fLower) + " to " + NumberText::Format(fUpper) + " overflows)";
        } else {
            continue;
        }
        why.example = "line " + std::to_string(in.line) + ": \"" + cell + "\"";
        return false;
    }
    return true;
}
