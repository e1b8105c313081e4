#include "tools/csv/CsvTable.h"

int CsvTable::ColumnIndex(const std::string& name) const {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == name) return static_cast<int>(i);
    }
    return -1;
}

std::string CsvTable::Where(std::size_t line) const { return path + ":" + std::to_string(line); }
