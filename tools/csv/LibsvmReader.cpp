/*
 * Turns LIBSVM text into the dense table that CSV files also give, so that a label and its sparse
 * entries become one row of text cells. ReadFile fetches the bytes and hands them to Parse, which
 * lets a Parser walk the text once and collect sparse records together with the largest index
 * seen. Only then is the table's width settled and its size checked, before any dense row is
 * allocated. Malformed text and oversized tables end in a ToolError; an interrupted read gives an
 * empty result instead.
 */
#include "tools/csv/LibsvmReader.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "tools/csv/CsvInput.h"
#include "tools/runtime/NumberText.h"
#include "tools/runtime/StandardStreams.h"
#include "tools/runtime/ToolError.h"

namespace {

// The dense table takes a text per cell: a sparse file with very many
// features is refused before it takes all memory.
constexpr std::size_t kMaxCells = 50000000;
// Each column costs far more than a cell (its name, its survey and typing),
// and a line of a few bytes can name an index in the millions.
constexpr std::size_t kMaxFeatures = 1000000;
// The zeros a file implies cost some 50 bytes a cell in the tool, and a few
// hundred bytes of short lines and one large index could imply 50 million of
// them: beyond one record of the widest size, the cells the file's own
// indices make are bounded by its bytes.
constexpr std::size_t kCellsPerByte = 1000;

// Label and values stay as the text the file wrote: they are parsed to check them, but the table
// receives the original characters.
struct SparseRecord {
    std::size_t line = 0;
    std::string label;
    std::vector<std::pair<std::size_t, std::string>> entries;  // increasing indices
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A token as messages show it: bytes outside printable ASCII as '?'.
std::string Shown(std::string_view token) {
    // At most 40 bytes are shown, with dots after a longer token, so a huge token cannot flood the
    // message.
    std::string s = "\"";
    for (char c : token.substr(0, 40)) s += (c >= 0x20 && c < 0x7F) ? c : '?';
    return s + (token.size() > 40 ? "...\"" : "\"");
}

// Asked only once a number has failed to parse, to choose the wording of the message. One leading
// sign is dropped first, so "-Inf" and "+nan" match too.
bool LooksInfinite(std::string_view token) {
    std::string lower;
    for (char c : token) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!lower.empty() && (lower[0] == '+' || lower[0] == '-')) lower.erase(0, 1);
    return lower == "inf" || lower == "infinity" || lower == "nan";
}

// Keeps references to the text, the name and the limits, so all three must outlive it. Run comes
// before GetLargestIndex, which is 0 until entries have been read.
class Parser {
public:
    Parser(const std::string& text, const std::string& name, const LibsvmReader::Limits& limits)
        : fText(text), fName(name), fLimits(limits) {}

    std::vector<SparseRecord> Run() {
        std::vector<SparseRecord> records;
        std::size_t pos = fText.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        std::size_t line = 1;
        while (pos < fText.size()) {
            std::size_t end = pos;
            while (end < fText.size() && fText[end] != '\n' && fText[end] != '\r') ++end;
            SparseRecord record;
            record.line = line;
            if (ReadLine(std::string_view(fText).substr(pos, end - pos), record)) records.push_back(std::move(record));
            // A CRLF counts as one line end: for "1\r\n" the end moves from 1 to 2 and the next
            // line starts at 3. Without this step the LF would count as a further blank line and
            // shift later line numbers.
            if (end < fText.size() && fText[end] == '\r' && end + 1 < fText.size() && fText[end + 1] == '\n') ++end;
            pos = end + 1;
            ++line;
        }
        return records;
    }

    std::size_t GetLargestIndex() const { return fLargest; }

private:
    [[noreturn]] void Fail(std::size_t line, std::size_t column, const std::string& what) const {
        throw ToolError::Input(fName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
    }

    // False for a blank or comment line.
    bool ReadLine(std::string_view text, SparseRecord& record) {
        // A '#' starts a comment even inside a token: "1 3:2#x" reads as label 1 and value 2. With
        // no '#', the position is npos and the whole line is data.
        const std::size_t hash = text.find('#');
        const std::string_view data = text.substr(0, hash);
        std::size_t pos = 0;
        bool first = true;
        while (pos < data.size()) {
            if (IsBlank(data[pos])) {
                ++pos;
                continue;
            }
            std::size_t end = pos;
            while (end < data.size() && !IsBlank(data[end])) ++end;
            const std::string_view token = data.substr(pos, end - pos);
            if (first) {
                CheckNumber(token, record.line, pos + 1, "the label");
                record.label = std::string(token);
                first = false;
            } else {
                ReadEntry(token, record, pos + 1);
            }
            pos = end;
        }
        return !first;
    }

    // Returns only if the token parses; otherwise it throws. The text of `what` also matters: for
    // the label, a token with a colon, as in "1:0.5 2:3", is reported as a missing label.
    void CheckNumber(std::string_view token, std::size_t line, std::size_t column, const char* what) const {
        double value = 0.0;
        if (NumberText::Parse(token, value)) return;
        if (token.find(':') != std::string_view::npos && std::string(what) == "the label") {
            Fail(line, column, "the line starts with the entry " + Shown(token) + " where its label is expected");
        }
        Fail(line, column, std::string(what) + " " + Shown(token) +
                               (LooksInfinite(token) ? " is not finite" : " is no decimal number"));
    }

    void ReadEntry(std::string_view token, SparseRecord& record, std::size_t column) {
        const std::size_t colon = token.find(':');
        if (colon == std::string_view::npos) {
            Fail(record.line, column, "the entry " + Shown(token) + " has no colon (index:value is expected)");
        }
        const std::size_t index = ParseIndex(token.substr(0, colon), record.line, column);
        // Indices start at 1, so 0 stands for "none before" and lets any first entry pass. Equal
        // indices are refused as well, so no cell is given twice.
        const std::size_t previous = record.entries.empty() ? 0 : record.entries.back().first;
        if (index <= previous) {
            Fail(record.line, column, "the index " + std::to_string(index) + " does not follow the index " +
                                          std::to_string(previous) + " before it (indices increase)");
        }
        const std::string_view value = token.substr(colon + 1);
        double number = 0.0;
        // The description is built only for a value that failed, sparing a string per good entry;
        // CheckNumber then fails on the same text and throws. For "3:x" at column 5 the reported
        // column is 5 + 1 + 1 = 7, that of the x.
        if (!NumberText::Parse(value, number)) {
            const std::string what = "the value of index " + std::to_string(index);
            CheckNumber(value, record.line, column + colon + 1, what.c_str());
        }
        // An explicit zero above the limit is let through, since an absent feature means zero too.
        // It still raises fLargest, and Parse drops it later. A limit of 0 means no limit.
        if (fLimits.maxFeatures > 0 && index > fLimits.maxFeatures && number != 0.0) {
            Fail(record.line, column, "the index " + std::to_string(index) + " is above the largest index of " +
                                          fLimits.maxOwner + ", " + std::to_string(fLimits.maxFeatures));
        }
        fLargest = std::max(fLargest, index);
        record.entries.emplace_back(index, std::string(value));
    }

    std::size_t ParseIndex(std::string_view text, std::size_t line, std::size_t column) const {
        // Nine digits at most keep the sum below from overflowing. Signs are refused, but leading
        // zeros pass: "007" is 7.
        const bool digits = !text.empty() && text.size() <= 9 &&
                            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits) Fail(line, column, "the index " + Shown(text) + " is no integer >= 1 (up to 999999999)");
        std::size_t index = 0;
        for (char c : text) index = index * 10 + static_cast<std::size_t>(c - '0');
        if (index == 0) Fail(line, column, "the index 0 is refused: indices start at 1");
        return index;
    }

    const std::string& fText;
    const std::string& fName;
    const LibsvmReader::Limits& fLimits;
    std::size_t fLargest = 0;
};

}  // namespace

CsvTable LibsvmReader::Parse(const std::string& text, const std::string& name, const Limits& limits) {
    Parser parser(text, name, limits);
    std::vector<SparseRecord> sparse = parser.Run();
    if (sparse.empty()) throw ToolError::Input(name + ": the file holds no record (label index:value ...)");
    std::size_t features = std::max(parser.GetLargestIndex(), limits.minFeatures);
    // Zeros above the limit may have raised the largest index: with 12 seen and a limit of 10, the
    // width is 10. If the minimum exceeds the limit, the minimum wins.
    if (limits.maxFeatures > 0) features = std::min(features, std::max(limits.maxFeatures, limits.minFeatures));
    if (features > kMaxFeatures) {
        throw ToolError::Input(name + ": " + std::to_string(features) + " features are more columns than the tool holds (" +
                               std::to_string(kMaxFeatures) + "): its records are dense");
    }
    // Dividing avoids a product that could overflow. The added 1 is the label's column: 999
    // features allow 50000 records.
    if (sparse.size() > kMaxCells / (features + 1)) {
        throw ToolError::Input(name + ": " + std::to_string(sparse.size()) + " records of " + std::to_string(features) +
                               " features are more cells than the tool holds (" + std::to_string(kMaxCells) +
                               "): its records are dense");
    }
    // A width asked for by the caller (a model's) is not the file's doing.
    const std::size_t own = std::min(parser.GetLargestIndex(), features) + 1;
    // Cannot overflow: `own` is at most features + 1, and that product has just been bounded.
    const std::size_t cells = sparse.size() * own;
    // A text of 200 bytes may make 1000001 + 200000 = 1200001 cells, so three records up to index
    // 500000 (1500003 cells) are refused.
    if (cells > (kMaxFeatures + 1) + kCellsPerByte * text.size()) {
        throw ToolError::Input(name + ": " + std::to_string(sparse.size()) + " records up to index " +
                               std::to_string(own - 1) + " are " + std::to_string(cells) +
                               " dense cells, more than the tool makes of " + std::to_string(text.size()) +
                               " bytes (" + std::to_string(kMaxFeatures + 1) + " and " + std::to_string(kCellsPerByte) +
                               " a byte): its records are dense");
    }
    CsvTable table;
    table.path = name;
    table.header.push_back(kLabel);
    // The label holds column 0, so feature i sits in column i and an entry's index addresses its
    // cell directly.
    for (std::size_t i = 1; i <= features; ++i) table.header.push_back(FeatureName(i));
    table.records.reserve(sparse.size());
    for (SparseRecord& s : sparse) {
        CsvRecord record{s.line, std::vector<std::string>(features + 1, "0")};
        record.cells[0] = std::move(s.label);
        for (auto& [index, value] : s.entries) {
            // Entries beyond the width are the zeros ReadEntry let through; storing them would
            // write past the row's end.
            if (index <= features) record.cells[index] = std::move(value);
        }
        table.records.push_back(std::move(record));
    }
    return table;
}

std::optional<CsvTable> LibsvmReader::ReadFile(const std::string& path, const Limits& limits) {
    std::string bytes;
    if (!CsvInput::Read(path, bytes, CsvInput::kDefaultMaxLineBytes, false)) return std::nullopt;
    return Parse(bytes, StandardStreams::IsDash(path) ? StandardStreams::kInputName : path, limits);
}

bool LibsvmReader::HasLibsvmExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "data.svm/train" has no extension. The
    // comparison below is case-sensitive.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string extension = path.substr(dot);
    return extension == ".libsvm" || extension == ".svm" || extension == ".svmlight";
}

std::string LibsvmReader::FeatureName(std::size_t index) { return "f" + std::to_string(index); }

// Undoes FeatureName: "f12" gives 12. Anything FeatureName would not write, such as "f0", "f07" or
// "f1x", gives 0, which is no valid index. Ten characters are the f and the nine digits ParseIndex
// allows.
std::size_t LibsvmReader::FeatureIndex(const std::string& name) {
    if (name.size() < 2 || name.size() > 10 || name[0] != 'f' || name[1] == '0') return 0;
    std::size_t index = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        index = index * 10 + static_cast<std::size_t>(name[i] - '0');
    }
    return index;
}
