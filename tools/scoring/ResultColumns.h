#ifndef ZANSVM_TOOLS_RESULTCOLUMNS_H
#define ZANSVM_TOOLS_RESULTCOLUMNS_H

#include <string>
#include <vector>

// Names of the result columns appended to a scored file: "predicted" and one
// "probability_" column per category for a classifier, "predicted",
// "std_dev", "ci_lower" and "ci_upper" for a regressor; a name the file
// already has gets a suffix "_2", "_3", ...
std::vector<std::string> ResultColumns(const std::vector<std::string>& header,
                                       const std::vector<std::string>& categories, bool regression);

#endif
