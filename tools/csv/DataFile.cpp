/*
 * Sends a data file to the LIBSVM or the CSV reader.
 */
#include "tools/csv/DataFile.h"

#include "tools/csv/CsvReader.h"

bool DataFile::IsLibsvm(const std::string& format, const std::string& path) {
    // A given format decides alone: "csv" reads even a .svm path as CSV.
    if (!format.empty()) return format == "libsvm";
    return LibsvmReader::HasLibsvmExtension(path);
}

std::optional<CsvTable> DataFile::Read(const std::string& path, const std::string& format,
                                       TextEncoding::Encoding encoding, const LibsvmReader::Limits& limits) {
    if (IsLibsvm(format, path)) return LibsvmReader::ReadFile(path, limits);
    return CsvReader::ReadFile(path, encoding);
}
