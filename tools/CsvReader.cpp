/*
 * Turns CSV text into a table with a checked header and records of equal width. ReadFile loads the
 * bytes and passes them to Parse, which lets Parser split them into raw records and then checks
 * names and field counts. Parser moves one position through the text and keeps the line number and
 * line start in step with it, so that errors can name line and column. Problems are reported by
 * throwing an input error, so a returned table has passed all these checks.
 */
#include "tools/CsvReader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "tools/NumberText.h"
#include "tools/ToolError.h"

namespace {

// The line is the one the record starts on; a quoted field may carry the record over several
// lines.
struct RawRecord {
    std::size_t line = 0;
    std::vector<std::string> fields;
};

class Parser {
public:
    // Keeps references, so both strings must outlive the parser.
    Parser(const std::string& text, const std::string& name) : fText(text), fName(name) {}

    std::vector<RawRecord> Run() {
        std::vector<RawRecord> records;
        if (fText.size() >= 2 && ((fText[0] == '\xFF' && fText[1] == '\xFE') || (fText[0] == '\xFE' && fText[1] == '\xFF'))) {
            throw ToolError::Input(fName + ": the file is UTF-16 text; save it as UTF-8");
        }
        // Skips the UTF-8 byte order mark. Moving fLineStart along with fPos keeps the first
        // character at column 3 - 3 + 1 = 1.
        if (fText.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            fPos = 3;
            fLineStart = 3;
        }
        while (fPos < fText.size()) {
            RawRecord record;
            record.line = fLine;
            bool onlyEmptyUnquoted = ReadRecord(record.fields);
            // Empty lines are dropped. In a table with one column, an empty value must therefore
            // be written as a pair of quotes to survive.
            if (!onlyEmptyUnquoted) records.push_back(std::move(record));
        }
        return records;
    }

private:
    [[noreturn]] void Fail(std::size_t line, std::size_t column, const std::string& what) const {
        throw ToolError::Input(fName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
    }

    // Counts bytes from 1, so a character that takes two bytes in UTF-8 advances the column by
    // two.
    std::size_t Column() const { return fPos - fLineStart + 1; }

    // Reads the character unchecked; callers make sure that fPos is inside the text.
    bool AtLineEnd() const { return fText[fPos] == '\n' || fText[fPos] == '\r'; }

    // Consumes one line break (CRLF, LF or CR) at fPos.
    void ConsumeLineBreak() {
        // CRLF counts as one break; taken as two, it would raise the line number twice.
        if (fText[fPos] == '\r' && fPos + 1 < fText.size() && fText[fPos + 1] == '\n') ++fPos;
        ++fPos;
        ++fLine;
        fLineStart = fPos;
    }

    // Reads one record; returns true when it is an empty line.
    bool ReadRecord(std::vector<std::string>& fields) {
        bool anyQuoted = false;
        for (;;) {
            std::string field;
            if (fPos < fText.size() && fText[fPos] == '"') {
                anyQuoted = true;
                ReadQuoted(field);
            } else {
                ReadPlain(field);
            }
            fields.push_back(std::move(field));
            if (fPos < fText.size() && fText[fPos] == ',') {
                ++fPos;
                // A comma always promises another field, even at the end of the text: "a," gives
                // two fields, the second empty.
                continue;
            }
            if (fPos < fText.size()) ConsumeLineBreak();
            break;
        }
        return !anyQuoted && fields.size() == 1 && fields[0].empty();
    }

    void ReadQuoted(std::string& field) {
        // The opening position is saved because a missing closing quote is noticed at the end of
        // the text, perhaps many lines later.
        const std::size_t openLine = fLine;
        const std::size_t openColumn = Column();
        ++fPos;
        for (;;) {
            if (fPos >= fText.size()) Fail(openLine, openColumn, "the quoted field opened here is never closed");
            const char c = fText[fPos];
            if (c == '"') {
                // Two quotes inside the field stand for one and do not close it.
                if (fPos + 1 < fText.size() && fText[fPos + 1] == '"') {
                    field += '"';
                    fPos += 2;
                    continue;
                }
                ++fPos;
                break;
            }
            if (c == '\n' || c == '\r') {
                const std::size_t start = fPos;
                ConsumeLineBreak();
                // The break is copied as it was written, so a CRLF inside quotes stays a CRLF,
                // while ConsumeLineBreak keeps the line count right.
                field.append(fText, start, fPos - start);
                continue;
            }
            field += c;
            ++fPos;
        }
        if (fPos < fText.size() && fText[fPos] != ',' && !AtLineEnd()) {
            Fail(fLine, Column(),
                 "text after the closing quote of a field (a quote inside a quoted field is written as two quotes)");
        }
    }

    // Keeps surrounding spaces. A quote after a leading space is refused too, because the field
    // has then already begun as unquoted.
    void ReadPlain(std::string& field) {
        const std::size_t start = fPos;
        while (fPos < fText.size() && fText[fPos] != ',' && !AtLineEnd()) {
            if (fText[fPos] == '"') {
                Fail(fLine, Column(), "a quote inside an unquoted field (quote the whole field and double the quote)");
            }
            ++fPos;
        }
        field.assign(fText, start, fPos - start);
    }

    const std::string& fText;
    const std::string& fName;
    std::size_t fPos = 0;
    std::size_t fLine = 1;
    std::size_t fLineStart = 0;
};

}  // namespace

// Header names are trimmed but the record values are taken as parsed. Names must be present and
// unique.
CsvTable CsvReader::Parse(const std::string& text, const std::string& name) {
    std::vector<RawRecord> raw = Parser(text, name).Run();
    if (raw.empty()) throw ToolError::Input(name + ": the file is empty; a header row with the column names is expected");

    CsvTable table;
    table.path = name;
    const RawRecord& head = raw.front();
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < head.fields.size(); ++i) {
        std::string columnName(NumberText::Trim(head.fields[i]));
        const std::string where = name + ":" + std::to_string(head.line) + ": column " + std::to_string(i + 1);
        if (columnName.empty()) throw ToolError::Input(where + " of the header has no name");
        // The map gets a copy of the name, so the original can still be moved into the header
        // below. It stores the index from 0, hence the + 1 in the message.
        auto [it, added] = seen.emplace(columnName, i);
        if (!added) {
            throw ToolError::Input(where + ": the name \"" + columnName + "\" is also the name of column " +
                                   std::to_string(it->second + 1));
        }
        table.header.push_back(std::move(columnName));
    }
    table.records.reserve(raw.size() - 1);
    for (std::size_t r = 1; r < raw.size(); ++r) {
        RawRecord& rec = raw[r];
        // Equal width lets a header position be used as an index into any record of the table.
        if (rec.fields.size() != table.header.size()) {
            throw ToolError::Input(name + ":" + std::to_string(rec.line) + ": the record has " +
                                   std::to_string(rec.fields.size()) + " fields, the header has " +
                                   std::to_string(table.header.size()));
        }
        table.records.push_back(CsvRecord{rec.line, std::move(rec.fields)});
    }
    return table;
}

CsvTable CsvReader::ReadFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw ToolError::Input(path + ": cannot open: " + std::strerror(errno));
    }
    // Checked separately because on Linux opening a directory as a stream can succeed, and the
    // trouble would show up later as a confusing error.
    if (S_ISDIR(info.st_mode)) throw ToolError::Input(path + ": is a directory, not a CSV file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError::Input(path + ": cannot open: " + std::strerror(errno));
    std::ostringstream content;
    // An empty file inserts nothing, which leaves an empty string; Parse then reports the missing
    // header.
    content << in.rdbuf();
    if (in.bad()) throw ToolError::Input(path + ": read error");
    return Parse(content.str(), path);
}
