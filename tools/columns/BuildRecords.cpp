/*
 * Turns the records of a CSV table into a source for the library's build and keeps count of those
 * that will not be used. The constructor sorts the records; Report and UnusedSummary then describe
 * the outcome.
 */
#include "tools/columns/BuildRecords.h"

#include <string>
#include <utility>

#include "tools/columns/LibraryRowCheck.h"
#include "tools/columns/RecordEncoder.h"
#include "tools/runtime/ProgressPrinter.h"
#include "tools/runtime/ToolError.h"

BuildRecords::BuildRecords(const ColumnTypes& types, const CsvTable& table, const SVMSettings& settings)
    : fTable(table) {
    RecordEncoder encoder(types, table, true);
    const LibraryRowCheck check(types, settings);
    for (const CsvRecord& rec : table.records) {
        ZanCommon::Record record;
        Refusal why;
        // The row check runs only on a record that was encoded, and whichever step refuses
        // supplies the reason.
        if (!encoder.Encode(rec, record, why) || !check.Accepts(rec, record, why)) {
            fRefused.Add(why);
            continue;
        }
        if (RecordEncoder::HasMissing(record)) {
            // The old count is zero just for the first such record, whose line is kept for the
            // warning.
            if (fWithMissing++ == 0) fFirstMissingLine = rec.line;
        } else {
            ++fUsable;
        }
        fSource.Add(std::move(record));
    }
}

void BuildRecords::Report(ProgressPrinter& progress) const {
    const std::string total = std::to_string(fTable.records.size());
    if (fRefused.GetTotal() > 0) {
        progress.Message("zansvm: warning: " + std::to_string(fRefused.GetTotal()) + " of " + total + " records of " +
                         fTable.path + " are left out:");
        for (const std::string& line : fRefused.Lines()) progress.Message("zansvm:   " + line);
    }
    if (fWithMissing > 0) {
        progress.Message("zansvm: warning: " + std::to_string(fWithMissing) + " of " + total + " records of " +
                         fTable.path + " have an empty cell in a model column and are skipped (first: line " +
                         std::to_string(fFirstMissingLine) + ")");
    }
    // Checked last, so the warnings explaining the loss are printed before the exception.
    if (fUsable == 0) {
        throw ToolError::Input(fTable.path + ": no record is usable: every record has an empty or unknown value in a "
                               "model column");
    }
}

std::string BuildRecords::UnusedSummary() const {
    std::string s = fRefused.Summary();
    // The comma is added only if refusals precede it.
    if (fWithMissing > 0) {
        s += (s.empty() ? "" : ", ") + std::to_string(fWithMissing) + " with an empty cell in a model column";
    }
    return s;
}
