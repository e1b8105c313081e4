// The tool's input path on arbitrary bytes: the CSV reader, column typing
// with a few choices drawn from the table itself, record encoding for a
// training, probability and scoring file, and the host variable list handed
// to the library. Malformed input must end in a ToolError; any other
// exception, a crash or a sanitizer report is a fault. A table the reader
// accepts must also survive the writer: written and read again it is the
// same table. Every input is also read as ISO-8859-1, and what the reader
// accepts must be text an XML document can hold. The same bytes go through
// the LIBSVM reader, whose tables take the same checks and hold a number
// in every cell.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/ISVMAlgorithm.h"
#include "driver/SVMFactory.h"
#include "interface/SVMSettings.h"
#include "tools/columns/BuildRecords.h"
#include "tools/columns/CategoryLookup.h"
#include "tools/columns/ColumnTypes.h"
#include "tools/columns/RecordEncoder.h"
#include "tools/csv/CsvReader.h"
#include "tools/csv/CsvWriter.h"
#include "tools/csv/LibsvmReader.h"
#include "tools/csv/TextEncoding.h"
#include "tools/runtime/NumberText.h"
#include "tools/runtime/ProgressPrinter.h"
#include "tools/runtime/ToolError.h"
#include "zancommonr/ZanVarList.h"

namespace {

constexpr std::size_t kMaxCheckedColumns = 20000;

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz_csv_reader: %s\n", what);
    std::abort();
}

// Column typing, encoding and the variable list for one set of choices.
void TypeAndEncode(const CsvTable& table, const ColumnTypes::Choices& choices) {
    try {
        const ColumnTypes types(table, choices);
        Require(types.GetColumns().size() >= 2, "fewer than two model columns were accepted");
        Require(types.GetTargetPosition() < types.GetColumns().size(), "the target position is out of range");
        for (const ModelColumn& c : types.GetColumns()) {
            Require(c.trainingIndex < table.header.size(), "a model column points past the header");
            if (c.kind == ColumnKind::Continuous) Require(c.min <= c.max, "a continuous column's range is reversed");
            if (c.kind == ColumnKind::NumericCategorical) {
                Require(c.categories.size() == c.categoryValues.size(), "category texts and values differ in count");
            }
            const CategoryLookup lookup(c.categories, c.kind == ColumnKind::NumericCategorical);
            for (std::size_t k = 0; k < c.categories.size(); ++k) {
                Require(lookup.Find(c.categories[k]) == static_cast<int>(k), "a category is not found again");
            }
        }

        BuildRecords training(types, table);
        std::ostringstream messages;
        ProgressPrinter progress(ProgressPrinter::Mode::None, messages);
        try {
            training.Report(progress);
        } catch (const ToolError&) {
        }

        RecordEncoder scoring(types, table, false);
        for (const CsvRecord& rec : table.records) {
            ZanCommon::Record record;
            Refusal why;
            if (scoring.Encode(rec, record, why)) {
                Require(record.Values().size() == types.GetColumns().size(), "an encoded record has the wrong size");
            } else {
                Require(!why.key.empty(), "a refused record has no reason");
            }
            double target = 0.0;
            (void)scoring.TargetValue(rec, target);
        }

        // The library's own check of the variable list the tool makes.
        ZanVarList varList = types.MakeVarList();
        SVMSettings settings;
        settings.SetModelType(choices.regression ? SVMConst::EpsilonSVR : SVMConst::CSVC);
        SVMFactory factory;
        std::unique_ptr<ISVMAlgorithm> algorithm(factory.CreateSVMAlgorithm(settings, varList));
        Require((algorithm == nullptr) == factory.GetStatus().IsError(), "the factory's status disagrees with its result");
    } catch (const ToolError& e) {
        Require(e.GetExitStatus() == ExitStatus::UsageError, "an input error has another exit status");
    }
}

// The writer quotes what the reader needs quoted; a table read from its own
// written text is the same table. A one-column record with an empty cell is
// written as an empty line, which the reader skips as a blank line, so such
// tables are left out; so are tables whose first name starts like a byte
// order mark.
void CheckRoundTrip(const CsvTable& table) {
    if (table.header.size() == 1) return;
    const std::string& first = table.header.front();
    if (first.compare(0, 3, "\xEF\xBB\xBF") == 0 || first.compare(0, 2, "\xFF\xFE") == 0 ||
        first.compare(0, 2, "\xFE\xFF") == 0) {
        return;
    }
    std::ostringstream text;
    CsvWriter writer(text);
    writer.WriteRecord(table.header);
    for (const CsvRecord& rec : table.records) writer.WriteRecord(rec.cells);
    CsvTable again;
    try {
        again = CsvReader::Parse(text.str(), table.path);
    } catch (const ToolError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        Require(false, "the reader refuses what the writer wrote");
    }
    Require(again.header == table.header, "the header changed in a write and read");
    Require(again.records.size() == table.records.size(), "the record count changed in a write and read");
    for (std::size_t r = 0; r < table.records.size(); ++r) {
        Require(again.records[r].cells == table.records[r].cells, "a record changed in a write and read");
    }
}

void CheckTable(const CsvTable& table) {
    // What the reader accepts, a PMML document can hold.
    for (const std::string& name : table.header) {
        Require(TextEncoding::FindUnwritable(name) == std::string_view::npos, "a column name cannot be written");
    }
    for (const CsvRecord& rec : table.records) {
        for (const std::string& cell : rec.cells) {
            Require(TextEncoding::FindUnwritable(cell) == std::string_view::npos, "a cell cannot be written");
        }
    }
    Require(!table.header.empty(), "a table without columns was accepted");
    std::size_t lastLine = 0;
    for (const CsvRecord& rec : table.records) {
        Require(rec.cells.size() == table.header.size(), "a record's cell count differs from the header's");
        Require(rec.line > lastLine, "record lines do not increase");
        lastLine = rec.line;
        for (const std::string& cell : rec.cells) {
            double v = 0.0;
            if (NumberText::Parse(cell, v)) {
                double back = 0.0;
                Require(NumberText::Parse(NumberText::Format(v), back) && back == v, "a number does not read back");
            }
        }
    }
    const std::vector<int> indexes = table.ColumnIndexes(table.header);
    for (std::size_t i = 0; i < table.header.size(); ++i) {
        Require(indexes[i] == static_cast<int>(i), "a column is not found by its name");
        if (i < 64) Require(table.ColumnIndex(table.header[i]) == static_cast<int>(i), "the two lookups disagree");
    }
    CheckRoundTrip(table);

    // A few targets and choices, each as a classifier and as a regressor.
    const std::size_t n = table.header.size();
    std::vector<ColumnTypes::Choices> tries;
    for (std::size_t t : {std::size_t{0}, n - 1}) {
        for (bool regression : {false, true}) {
            ColumnTypes::Choices c;
            c.target = table.header[t];
            c.regression = regression;
            tries.push_back(c);
        }
    }
    if (n >= 3) {
        ColumnTypes::Choices c;
        c.target = table.header[0];
        c.categorical = {table.header[1]};
        c.ignore = {table.header[2]};
        tries.push_back(c);
        c.categorical.clear();
        c.continuous = {table.header[1], "no such column"};
        tries.push_back(c);
    }
    for (const ColumnTypes::Choices& c : tries) TypeAndEncode(table, c);
}

void ReadAndCheck(const std::string& text) {
    CsvTable table;
    try {
        table = CsvReader::Parse(text, "input.csv");
    } catch (const ToolError& e) {
        Require(e.GetExitStatus() == ExitStatus::UsageError, "a reader error has another exit status");
        return;
    }
    CheckTable(table);
}

void ReadLibsvmAndCheck(const std::string& text, const LibsvmReader::Limits& limits) {
    CsvTable table;
    try {
        table = LibsvmReader::Parse(text, "input.svm", limits);
    } catch (const ToolError& e) {
        Require(e.GetExitStatus() == ExitStatus::UsageError, "a LIBSVM reader error has another exit status");
        return;
    }
    Require(!table.records.empty(), "a LIBSVM table without records was accepted");
    Require(table.header.size() >= limits.minFeatures + 1, "a LIBSVM table is narrower than asked");
    if (limits.maxFeatures > 0) {
        Require(table.header.size() <= std::max(limits.minFeatures, limits.maxFeatures) + 1,
                "a LIBSVM table is wider than allowed");
    }
    Require(table.header[0] == LibsvmReader::kLabel, "the first LIBSVM column is not the label");
    for (std::size_t i = 1; i < table.header.size(); ++i) {
        Require(LibsvmReader::FeatureIndex(table.header[i]) == i, "a LIBSVM feature column has another index");
    }
    for (const CsvRecord& rec : table.records) {
        for (const std::string& cell : rec.cells) {
            double v = 0.0;
            Require(NumberText::Parse(cell, v), "a LIBSVM cell is no number");
        }
    }
    // A short line can name a feature index of millions: typing and encoding
    // such a table is correct but takes seconds, so only tables as wide as a
    // CSV input can be, and a little wider, are checked further.
    if (table.header.size() <= kMaxCheckedColumns) CheckTable(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReadAndCheck(text);
    // The same bytes read as ISO-8859-1; UTF-8 text passes unchanged.
    Require(TextEncoding::ToUtf8(text, TextEncoding::Encoding::Utf8) == text, "UTF-8 text changed in conversion");
    ReadAndCheck(TextEncoding::ToUtf8(text, TextEncoding::Encoding::Latin1));
    ReadLibsvmAndCheck(text, {});
    ReadLibsvmAndCheck(text, {3, 3, "the training file"});
    return 0;
}

