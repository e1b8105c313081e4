/*
 * Builds the names of the result columns in the order in which the scorers fill their cells, then
 * makes each one unique.
 */
#include "tools/scoring/ResultColumns.h"

#include <set>

std::vector<std::string> ResultColumns(const std::vector<std::string>& header,
                                       const std::vector<std::string>& categories, bool regression) {
    std::vector<std::string> names;
    if (regression) {
        names = {"predicted", "std_dev", "ci_lower", "ci_upper"};
    } else {
        names.push_back("predicted");
        for (const std::string& c : categories) names.push_back("probability_" + c);
    }
    std::set<std::string> taken(header.begin(), header.end());
    for (std::string& n : names) {
        std::string candidate = n;
        // With "predicted" and "predicted_2" in the header, the result column becomes
        // "predicted_3".
        for (int k = 2; taken.count(candidate) != 0; ++k) candidate = n + "_" + std::to_string(k);
        n = candidate;
        // Recording the chosen name also keeps the result columns apart from each other, not just
        // from the header.
        taken.insert(n);
    }
    return names;
}
