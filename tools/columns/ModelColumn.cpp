/*
 * Maps a cell's text to its category index by binary search, so the vector searched, values for a
 * numeric column and texts otherwise, must be sorted ascending.
 */
#include "tools/columns/ModelColumn.h"

#include <algorithm>

#include "tools/runtime/NumberText.h"

int ModelColumn::CategoryIndex(std::string_view cell) const {
    std::string_view t = NumberText::Trim(cell);
    if (kind == ColumnKind::NumericCategorical) {
        double v = 0.0;
        if (!NumberText::Parse(t, v)) return -1;
        auto it = std::lower_bound(categoryValues.begin(), categoryValues.end(), v);
        // lower_bound yields the first value not below v, so the equality test is needed: with
        // categories 1 and 3, a 2 lands on 3 and is refused.
        if (it == categoryValues.end() || *it != v) return -1;
        return static_cast<int>(it - categoryValues.begin());
    }
    auto it = std::lower_bound(categories.begin(), categories.end(), t,
                               [](const std::string& a, std::string_view b) { return std::string_view(a) < b; });
    if (it == categories.end() || std::string_view(*it) != t) return -1;
    return static_cast<int>(it - categories.begin());
}
