/*
 * Maps a cell's text to its category index through two tables, one keyed by number and one by
 * trimmed text.
 */
#include "tools/columns/CategoryLookup.h"

#include <cstddef>

#include "tools/runtime/NumberText.h"

CategoryLookup::CategoryLookup(const std::vector<std::string>& categories, bool numeric) : fNumeric(numeric) {
    for (std::size_t k = 0; k < categories.size(); ++k) {
        const int index = static_cast<int>(k);
        double v = 0.0;
        if (numeric && NumberText::Parse(categories[k], v)) {
            // A repeated key keeps its first index: "2.5" and "2.50" both lead to the earlier one.
            fNumbers.emplace(v == 0.0 ? 0.0 : v, index);
        } else {
            fTexts.emplace(std::string(NumberText::Trim(categories[k])), index);
        }
    }
}

int CategoryLookup::Find(const std::string& cell) const {
    double v = 0.0;
    if (fNumeric && NumberText::Parse(cell, v)) {
        const auto found = fNumbers.find(v == 0.0 ? 0.0 : v);
        // A number not found here is still looked up as text below.
        if (found != fNumbers.end()) return found->second;
    }
    const auto found = fTexts.find(std::string(NumberText::Trim(cell)));
    return found == fTexts.end() ? -1 : found->second;
}
