#ifndef ZANSVM_TOOLS_DATAFILE_H
#define ZANSVM_TOOLS_DATAFILE_H

#include <optional>
#include <string>

#include "tools/csv/CsvTable.h"
#include "tools/csv/LibsvmReader.h"
#include "tools/csv/TextEncoding.h"

// A data file read by its format: CSV (CsvReader) or LIBSVM (LibsvmReader).
class DataFile {
public:
    // The --format option's text: "csv", "libsvm", or empty for the file's
    // extension (LibsvmReader::HasLibsvmExtension; `-` and any other: CSV).
    static bool IsLibsvm(const std::string& format, const std::string& path);

    // Empty when a SIGINT or SIGTERM interrupted the read. The encoding
    // applies to CSV files, the limits to LIBSVM files.
    static std::optional<CsvTable> Read(const std::string& path, const std::string& format,
                                        TextEncoding::Encoding encoding, const LibsvmReader::Limits& limits = {});
};

#endif
