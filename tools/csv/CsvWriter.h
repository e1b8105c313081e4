#ifndef ZANSVM_TOOLS_CSVWRITER_H
#define ZANSVM_TOOLS_CSVWRITER_H

#include <ostream>
#include <string>
#include <vector>

// Writes CSV records: a field holding a comma, a quote or a line break is
// quoted, with its quotes doubled; records end with LF.
class CsvWriter {
public:
    explicit CsvWriter(std::ostream& out);
    void WriteRecord(const std::vector<std::string>& fields);
    static std::string Quote(const std::string& field);

private:
    std::ostream& fOut;
};

#endif
