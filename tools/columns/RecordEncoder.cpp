/*
 * Links each model column to a CSV column once, on construction, and uses that link for each
 * record afterwards. A categorical column also gets a prepared lookup, and whether a lookup exists
 * decides how a cell is read. Encode builds the whole record, while TargetValue reads the target
 * alone and reports an unknown value that Encode may let pass.
 */
#include "tools/columns/RecordEncoder.h"

#include "tools/runtime/NumberText.h"
#include "tools/runtime/ToolError.h"
#include "zancommonr/ZanMV.h"

RecordEncoder::RecordEncoder(const ColumnTypes& types, const CsvTable& table, bool targetRequired)
    : fTypes(types), fTargetRequired(targetRequired) {
    std::vector<std::string> names;
    for (const ModelColumn& c : types.GetColumns()) names.push_back(c.name);
    const std::vector<int> indexes = table.ColumnIndexes(names);
    for (std::size_t k = 0; k < types.GetColumns().size(); ++k) {
        const ModelColumn& c = types.GetColumns()[k];
        const int index = indexes[k];
        // A file may lack the target when it is not required, and its index then stays -1; a
        // missing predictor is fatal in both modes.
        if (index < 0 && (!c.isTarget || targetRequired)) {
            throw ToolError::Input(table.path + ": the " + (c.isTarget ? "target" : "predictor") + " column \"" +
                                   c.name + "\" of the model is missing");
        }
        // Both vectors grow by one entry per pass, which keeps them indexed by the model column's
        // position; a continuous column therefore still needs its empty optional.
        fColumnOf.push_back(index);
        if (c.IsCategorical()) {
            fLookups.emplace_back(std::in_place, c.categories, c.kind == ColumnKind::NumericCategorical);
        } else {
            fLookups.emplace_back();
        }
    }
}

bool RecordEncoder::EncodeCell(std::size_t position, const std::string& cell, double& value) const {
    // Tested first, since a blank is accepted whatever the column's kind.
    if (NumberText::IsBlank(cell)) {
        value = ZanMV::gMissingValue;
        return true;
    }
    if (fLookups[position]) {
        const int k = fLookups[position]->Find(cell);
        // A miss stores -1 in value before returning false, so the callers pass a local and copy
        // it only on success.
        value = static_cast<double>(k);
        return k >= 0;
    }
    return NumberText::Parse(cell, value);
}

bool RecordEncoder::Encode(const CsvRecord& in, ZanCommon::Record& out, Refusal& why) const {
    const std::vector<ModelColumn>& columns = fTypes.GetColumns();
    std::vector<double> values(columns.size(), ZanMV::gMissingValue);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ModelColumn& column = columns[i];
        if (fColumnOf[i] < 0) continue;
        const std::string& cell = in.cells[static_cast<std::size_t>(fColumnOf[i])];
        double v = 0.0;
        if (EncodeCell(i, cell, v)) {
            values[i] = v;
            continue;
        }
        // The slot keeps the missing value it was filled with at the start.
        if (column.isTarget && !fTargetRequired) continue;
        why.key = column.IsCategorical() ? "a value of column \"" + column.name + "\" that is no training category"
                                         : "text in the continuous column \"" + column.name + "\"";
        why.example = "line " + std::to_string(in.line) + ": \"" + std::string(NumberText::Trim(cell)) + "\"";
        return false;
    }
    // out is assigned only here, so a refused record leaves the caller's one unchanged.
    out = ZanCommon::Record(std::move(values));
    return true;
}

bool RecordEncoder::TargetValue(const CsvRecord& in, double& value) const {
    const std::size_t t = fTypes.GetTargetPosition();
    if (fColumnOf[t] < 0) return false;
    const std::string& cell = in.cells[static_cast<std::size_t>(fColumnOf[t])];
    if (NumberText::IsBlank(cell)) return false;
    double v = 0.0;
    if (!EncodeCell(t, cell, v)) return false;
    value = v;
    return true;
}

bool RecordEncoder::HasMissing(const ZanCommon::Record& record) {
    for (double v : record.Values()) {
        if (v == ZanMV::gMissingValue) return true;
    }
    return false;
}
