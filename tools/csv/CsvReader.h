#ifndef ZANSVM_TOOLS_CSVREADER_H
#define ZANSVM_TOOLS_CSVREADER_H

#include <optional>
#include <string>

#include "tools/csv/CsvTable.h"
#include "tools/csv/TextEncoding.h"

// Reads CSV text as RFC 4180 describes it: fields separated by commas,
// records by CRLF, LF or CR; a field in double quotes may hold commas, line
// breaks and doubled quotes. A UTF-8 byte order mark is skipped; empty lines
// are skipped. The first record is the header.
//
// Malformed input (an unclosed quote, text after a closing quote, a quote in
// an unquoted field, a record whose field count differs from the header's,
// an empty or duplicate column name, an empty file, a NUL byte or bytes that
// are no UTF-8 in any field) throws a ToolError with exit status 2 whose
// message names the file, line and column.
class CsvReader {
public:
    // Reads the file through CsvInput (its limits and signal handling) and
    // converts it from `encoding` to UTF-8 before parsing. Empty when a
    // SIGINT or SIGTERM interrupted the read. The path `-` reads standard
    // input, named "standard input" in messages.
    static std::optional<CsvTable> ReadFile(const std::string& path,
                                            TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8);
    // `name` stands for the file in messages.
    static CsvTable Parse(const std::string& text, const std::string& name);
};

#endif
