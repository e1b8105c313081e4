/*
 * Turns CSV text into a CsvTable in two stages. Parser walks the text once with a single position,
 * splitting it into raw records and refusing bad quoting and bad bytes at their exact line and
 * column. Parse then takes the first raw record as the header, checks its names, and holds the
 * later records to its field count. ReadFile comes before both: it loads the bytes and converts
 * them to UTF-8. Errors leave as ToolError exceptions, so no partial table is returned.
 */
#include "tools/csv/CsvReader.h"

#include <cstdio>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/csv/CsvInput.h"
#include "tools/runtime/NumberText.h"
#include "tools/runtime/StandardStreams.h"
#include "tools/runtime/ToolError.h"

namespace {

struct RawRecord {
    std::size_t line = 0;
    std::vector<std::string> fields;
};

// Holds references to the text and the name, so both must outlive it. Run starts from the initial
// position and is meant for one call.
class Parser {
public:
    Parser(const std::string& text, const std::string& name) : fText(text), fName(name) {}

    std::vector<RawRecord> Run() {
        std::vector<RawRecord> records;
        if (fText.size() >= 2 && ((fText[0] == '\xFF' && fText[1] == '\xFE') || (fText[0] == '\xFE' && fText[1] == '\xFF'))) {
            throw ToolError::Input(fName + ": the file is UTF-16 text; save it as UTF-8");
        }
        // fLineStart moves along with fPos so that the mark takes no column: the first character
        // is at 3 - 3 + 1 = column 1.
        if (fText.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            fPos = 3;
            fLineStart = 3;
        }
        while (fPos < fText.size()) {
            RawRecord record;
            record.line = fLine;
            bool onlyEmptyUnquoted = ReadRecord(record.fields);
            // A skipped empty line has still advanced fLine, so later records keep their true line
            // numbers.
            if (!onlyEmptyUnquoted) records.push_back(std::move(record));
            // The first record kept is the header, even after leading empty lines. It is copied
            // because a reference into records would not survive the vector's growth.
            if (!fHaveHeader && !records.empty()) {
                fHeader = records.front().fields;
                fHaveHeader = true;
            }
        }
        return records;
    }

private:
    [[noreturn]] void Fail(std::size_t line, std::size_t column, const std::string& what) const {
        throw ToolError::Input(fName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
    }

    // Counts bytes from 1, not characters: a two-byte UTF-8 letter moves the column by two.
    std::size_t Column() const { return fPos - fLineStart + 1; }

    // Reads fText[fPos] without a bounds test; callers compare fPos with the size first.
    bool AtLineEnd() const { return fText[fPos] == '\n' || fText[fPos] == '\r'; }

    // Consumes one line break (CRLF, LF or CR) at fPos.
    void ConsumeLineBreak() {
        if (fText[fPos] == '\r' && fPos + 1 < fText.size() && fText[fPos + 1] == '\n') ++fPos;
        ++fPos;
        ++fLine;
        fLineStart = fPos;
    }

    // Reads one record; returns true when it is an empty line.
    bool ReadRecord(std::vector<std::string>& fields) {
        bool anyQuoted = false;
        // The records after the header have as many fields (or are refused).
        if (fHaveHeader) fields.reserve(fHeader.size());
        for (;;) {
            std::string field;
            // Reading a quoted field may cross lines and move fLine and fLineStart, so CheckText
            // gets the position saved here.
            const std::size_t start = fPos, startLine = fLine, startLineStart = fLineStart;
            if (fPos < fText.size() && fText[fPos] == '"') {
                anyQuoted = true;
                ReadQuoted(field);
            } else {
                ReadPlain(field);
            }
            CheckText(start, startLine, startLineStart, fields.size());
            fields.push_back(std::move(field));
            // After a comma another field is always read, even at the end of the text: "a," gives
            // two fields, the second empty.
            if (fPos < fText.size() && fText[fPos] == ',') {
                ++fPos;
                continue;
            }
            if (fPos < fText.size()) ConsumeLineBreak();
            break;
        }
        // A line holding just a pair of quotes is a record with one empty cell, not an empty line;
        // anyQuoted tells them apart.
        return !anyQuoted && fields.size() == 1 && fields[0].empty();
    }

    // Refuses a field with text that no PMML document can hold; it would
    // otherwise fail the export after the whole build.
    void CheckText(std::size_t start, std::size_t line, std::size_t lineStart, std::size_t fieldIndex) const {
        const std::size_t offset = TextEncoding::FindUnwritable(std::string_view(fText).substr(start, fPos - start));
        if (offset == std::string_view::npos) return;
        const std::size_t bad = start + offset;
        for (std::size_t p = start; p < bad; ++p) {
            if (fText[p] == '\r' && p + 1 < bad && fText[p + 1] == '\n') ++p;
            if (fText[p] == '\n' || fText[p] == '\r') {
                ++line;
                lineStart = p + 1;
            }
        }
        std::string column = "column " + std::to_string(fieldIndex + 1);
        // The field count is compared with the header's only later, in Parse, so fieldIndex may
        // lie past the last name; the message then gives the number alone.
        if (!fHaveHeader) {
            column += " of the header";
        } else if (fieldIndex < fHeader.size()) {
            column += " \"" + std::string(NumberText::Trim(fHeader[fieldIndex])) + "\"";
        }
        // Where char is signed, a byte such as 0xE9 is negative and would pass for a control
        // character in the test below 0x20.
        const auto byte = static_cast<unsigned char>(fText[bad]);
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(byte));
        std::string what;
        if (byte == 0) {
            what = "a NUL byte, which no text may hold";
        } else if (byte < 0x20) {
            what = "the control character " + std::string(hex) + ", which no text may hold";
        } else if (fText.compare(bad, 3, "\xEF\xBF\xBE") == 0 || fText.compare(bad, 3, "\xEF\xBF\xBF") == 0) {
            what = "the non-character U+FFFE or U+FFFF, which no text may hold";
        } else {
            what = "the byte " + std::string(hex) + " is not UTF-8 text (for an ISO-8859-1 file, use --encoding latin1)";
        }
        Fail(line, bad - lineStart + 1, column + ": " + what);
    }

    void ReadQuoted(std::string& field) {
        // The opening position is kept for the error: without a closing quote the scan runs to the
        // end of the text, far from the cause.
        const std::size_t openLine = fLine;
        const std::size_t openColumn = Column();
        ++fPos;
        for (;;) {
            if (fPos >= fText.size()) Fail(openLine, openColumn, "the quoted field opened here is never closed");
            const char c = fText[fPos];
            if (c == '"') {
                // Two quotes stand for one and the field goes on; a single quote closes it. So
                // "a""b" yields a"b.
                if (fPos + 1 < fText.size() && fText[fPos + 1] == '"') {
                    field += '"';
                    fPos += 2;
                    continue;
                }
                ++fPos;
                break;
            }
            // The break is copied as it stands, CRLF included, while ConsumeLineBreak keeps the
            // line count right.
            if (c == '\n' || c == '\r') {
                const std::size_t start = fPos;
                ConsumeLineBreak();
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

    void ReadPlain(std::string& field) {
        const std::size_t start = fPos;
        while (fPos < fText.size() && fText[fPos] != ',' && !AtLineEnd()) {
            // ReadRecord sends a field that starts with a quote to ReadQuoted, so a quote met here
            // comes after other text.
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
    std::vector<std::string> fHeader;  // the names, for messages about later records
    bool fHaveHeader = false;
};

}  // namespace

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
        // Names are compared after trimming. emplace leaves an earlier entry in place, so
        // it->second is the column that had the name first.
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
        // A short or long record is refused rather than padded or cut, so code using the table can
        // index cells by header position.
        if (rec.fields.size() != table.header.size()) {
            throw ToolError::Input(name + ":" + std::to_string(rec.line) + ": the record has " +
                                   std::to_string(rec.fields.size()) + " fields, the header has " +
                                   std::to_string(table.header.size()));
        }
        table.records.push_back(CsvRecord{rec.line, std::move(rec.fields)});
    }
    return table;
}

std::optional<CsvTable> CsvReader::ReadFile(const std::string& path, TextEncoding::Encoding encoding) {
    std::string bytes;
    if (!CsvInput::Read(path, bytes)) return std::nullopt;
    // A UTF-16 byte order mark is kept, so that the parser names the encoding.
    const bool utf16 = bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0;
    // Parse gets the same display name CsvInput uses for standard input, so read errors and parse
    // errors name the source alike.
    const std::string name = StandardStreams::IsDash(path) ? StandardStreams::kInputName : path;
    return Parse(utf16 ? bytes : TextEncoding::ToUtf8(std::move(bytes), encoding), name);
}
