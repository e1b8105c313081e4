#ifndef ZANSVM_TOOLS_MODELCOLUMN_H
#define ZANSVM_TOOLS_MODELCOLUMN_H

#include <cstddef>
#include <string>
#include <vector>

enum class ColumnKind { Continuous, NumericCategorical, StringCategorical };

// One variable of the model, as typed from the training file.
struct ModelColumn {
    std::string name;
    std::size_t trainingIndex = 0;  // column of the training file
    ColumnKind kind = ColumnKind::Continuous;
    bool isTarget = false;
    double min = 0.0;  // continuous: smallest and largest training value
    double max = 0.0;
    std::vector<std::string> categories;  // categorical: texts in category order
    std::vector<double> categoryValues;   // numeric categorical: the values, same order

    bool IsCategorical() const { return kind != ColumnKind::Continuous; }
};

#endif
