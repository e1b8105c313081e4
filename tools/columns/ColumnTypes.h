#ifndef ZANSVM_TOOLS_COLUMNTYPES_H
#define ZANSVM_TOOLS_COLUMNTYPES_H

#include <cstddef>
#include <string>
#include <vector>

#include "tools/columns/ModelColumn.h"
#include "tools/csv/CsvTable.h"
#include "zancommonr/ZanVarList.h"

// Types the columns of a training file. A column whose every non-empty cell
// is a number is continuous, any other is categorical with string values,
// categories sorted; the choices override that. A classifier's target is
// categorical (numeric categories when all its cells are numbers), a
// regressor's continuous. Cells are compared without surrounding blanks and a
// blank cell is empty. A predictor column without any value is left out.
class ColumnTypes {
public:
    struct Choices {
        std::string target;
        std::vector<std::string> categorical;
        std::vector<std::string> continuous;
        std::vector<std::string> ignore;
        bool regression = false;
    };

    // Throws ToolError (exit status 2) for choices that name no column or
    // contradict each other, and for cells that do not fit a column's type.
    ColumnTypes(const CsvTable& training, const Choices& choices);

    // The model's variables in variable-list order (training-file order).
    const std::vector<ModelColumn>& GetColumns() const { return fColumns; }
    std::size_t GetTargetPosition() const { return fTargetPosition; }
    const ModelColumn& GetTarget() const { return fColumns[fTargetPosition]; }
    std::size_t GetNumOfPredictors() const { return fColumns.size() - 1; }
    // Predictor columns left out because they hold no value at all.
    const std::vector<std::string>& GetEmptyColumns() const { return fEmptyColumns; }

    // The host variable list: target role 2, predictors role 4.
    ZanVarList MakeVarList() const;
    // The host variable list of columns like these.
    static ZanVarList MakeVarList(const std::vector<ModelColumn>& columns);

private:
    std::vector<ModelColumn> fColumns;
    std::size_t fTargetPosition = 0;
    std::vector<std::string> fEmptyColumns;
};

#endif
