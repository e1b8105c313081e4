#ifndef ZANSVM_TOOLS_CSVRECORD_H
#define ZANSVM_TOOLS_CSVRECORD_H

#include <cstddef>
#include <string>
#include <vector>

// One data record of a CSV file and the line it starts on.
struct CsvRecord {
    std::size_t line = 0;
    std::vector<std::string> cells;
};

#endif
