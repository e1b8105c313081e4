/*
 * Writes records to a borrowed stream, which must outlive the writer.
 */
#include "tools/csv/CsvWriter.h"

CsvWriter::CsvWriter(std::ostream& out) : fOut(out) {}

std::string CsvWriter::Quote(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) {
        // Each inner quote is written twice, so a"b comes out as "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

void CsvWriter::WriteRecord(const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) fOut << ',';
        fOut << Quote(fields[i]);
    }
    fOut << '\n';
}
