/*
 * Finds columns by name and builds message positions; a single lookup scans the header, while a
 * batch builds a hash map first.
 */
#include "tools/csv/CsvTable.h"

#include <unordered_map>

int CsvTable::ColumnIndex(const std::string& name) const {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == name) return static_cast<int>(i);
    }
    return -1;
}

std::vector<int> CsvTable::ColumnIndexes(const std::vector<std::string>& names) const {
    std::unordered_map<std::string, int> first;
    first.reserve(header.size());
    // emplace leaves an existing key alone, so in the header a,b,a the name a maps to 0, as in
    // ColumnIndex.
    for (std::size_t i = 0; i < header.size(); ++i) first.emplace(header[i], static_cast<int>(i));
    std::vector<int> indexes;
    indexes.reserve(names.size());
    for (const std::string& name : names) {
        const auto found = first.find(name);
        indexes.push_back(found == first.end() ? -1 : found->second);
    }
    return indexes;
}

std::string CsvTable::Where(std::size_t line) const { return path + ":" + std::to_string(line); }
