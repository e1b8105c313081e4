#ifndef ZANSVM_TOOLS_CSVTABLE_H
#define ZANSVM_TOOLS_CSVTABLE_H

#include <cstddef>
#include <string>
#include <vector>

#include "tools/csv/CsvRecord.h"

// A CSV file read into memory: the header's column names and the records,
// each with exactly as many cells as the header has names.
struct CsvTable {
    std::string path;
    std::vector<std::string> header;
    std::vector<CsvRecord> records;

    // Index of the named column (the first of that name); -1 when there is none.
    int ColumnIndex(const std::string& name) const;
    // ColumnIndex of every name, found in one pass over the header: for
    // callers that look up many columns of a wide table (a LIBSVM file may
    // have tens of thousands).
    std::vector<int> ColumnIndexes(const std::vector<std::string>& names) const;
    // "FILE:LINE" for messages.
    std::string Where(std::size_t line) const;
};

#endif
