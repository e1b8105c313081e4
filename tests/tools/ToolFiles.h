#ifndef ZANSVM_TESTS_TOOLS_TOOLFILES_H
#define ZANSVM_TESTS_TOOLS_TOOLFILES_H

// Files the tool tests read and the example data they run on.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tooltest {

inline std::string Example(const std::string& name) { return std::string(ZANSVM_EXAMPLES_DIR) + "/" + name; }

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Fields of a CSV line without quotes.
inline std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

// Empty when two CSV texts hold the same cells, numbers agreeing within the
// relative tolerance; otherwise the first difference. Scoring's vector
// exponential may differ from the C library's in the last bit.
inline std::string CsvDifference(const std::string& a, const std::string& b, double tolerance) {
    const std::vector<std::string> la = Lines(a), lb = Lines(b);
    if (la.size() != lb.size()) return "line counts " + std::to_string(la.size()) + " and " + std::to_string(lb.size());
    for (std::size_t i = 0; i < la.size(); ++i) {
        const std::vector<std::string> fa = Split(la[i]), fb = Split(lb[i]);
        bool same = fa.size() == fb.size();
        for (std::size_t k = 0; same && k < fa.size(); ++k) {
            if (fa[k] == fb[k]) continue;
            char* endA = nullptr;
            char* endB = nullptr;
            const double x = std::strtod(fa[k].c_str(), &endA), y = std::strtod(fb[k].c_str(), &endB);
            same = !fa[k].empty() && !fb[k].empty() && *endA == '\0' && *endB == '\0' &&
                   std::fabs(x - y) <= tolerance * std::max(std::fabs(x), std::fabs(y));
        }
        if (!same) return "line " + std::to_string(i + 1) + ": " + la[i] + " | " + lb[i];
    }
    return "";
}

}  // namespace tooltest

#endif
