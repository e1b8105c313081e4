/*
 * Drives a RecordScorer over the table, writes one output row per record and collects what Report
 * prints. A record takes one of two ways: scored, it goes to Count, which compares it with the
 * target cell; refused, its reason goes to fNotScored. Run adds to the counters without resetting
 * them, so one object serves one Run, and Report belongs after it.
 */
#include "tools/scoring/ScoringPass.h"

#include <optional>

#include "tools/csv/CsvWriter.h"
#include "tools/runtime/CancelWatch.h"
#include "tools/runtime/NumberText.h"
#include "tools/scoring/ResultColumns.h"

// The table is kept by reference and must outlive the pass, while the target is copied. Without
// probabilities an empty category list goes to ResultColumns, which leaves "predicted" as the only
// column.
ScoringPass::ScoringPass(const CsvTable& table, const Target& target)
    : fTable(table),
      fTarget(target),
      fTargetColumn(table.ColumnIndex(target.name)),
      fTargetLookup(target.categories, target.numericCategories),
      fResultNames(ResultColumns(table.header, target.probabilities ? target.categories : std::vector<std::string>(),
                                 target.regression)),
      fClassMetrics(target.categories) {}

bool ScoringPass::Run(RecordScorer& scorer, std::ostream* predictions) {
    std::optional<CsvWriter> writer;
    std::vector<std::string> row = fTable.header;
    if (predictions != nullptr) {
        writer.emplace(*predictions);
        row.insert(row.end(), fResultNames.begin(), fResultNames.end());
        writer->WriteRecord(row);
    }
    std::size_t count = 0;
    for (const CsvRecord& rec : fTable.records) {
        // The signal is checked at every 64th record, before that record is scored. A pass stopped
        // at record 64 has written 63 rows.
        if ((++count & 63u) == 0 && CancelWatch::ReceivedSignal()) return false;
        // Cells, prediction and reason are new for each record. The cells are sized by the result
        // columns, so a refused record still gets a full-width row.
        std::vector<std::string> results(fResultNames.size());
        Prediction prediction;
        Refusal why;
        if (scorer.Score(rec, results, prediction, why)) {
            Count(rec, prediction);
        } else {
            fNotScored.Add(why);
        }
        if (writer) {
            row = rec.cells;
            row.insert(row.end(), results.begin(), results.end());
            writer->WriteRecord(row);
        }
    }
    return true;
}

// A record counts as scored even when its target is of no use. A blank target is passed over
// silently; one that has text but does not parse, or matches no category, ends up in
// fUnknownTargets.
void ScoringPass::Count(const CsvRecord& rec, const Prediction& prediction) {
    ++fScored;
    if (fTargetColumn < 0) return;
    const std::string& cell = rec.cells[static_cast<std::size_t>(fTargetColumn)];
    if (NumberText::IsBlank(cell)) return;
    if (fTarget.regression) {
        double actual = 0.0;
        if (NumberText::Parse(cell, actual)) {
            fRegressionMetrics.Add(actual, prediction.predicted, prediction.lower, prediction.upper);
            return;
        }
    } else {
        const int actual = fTargetLookup.Find(cell);
        if (actual >= 0) {
            fClassMetrics.Add(actual, prediction.winner);
            return;
        }
    }
    ++fUnknownTargets;
}

void ScoringPass::Report(std::ostream& out, std::ostream& err, const char* modelKind, bool withInterval) const {
    const std::size_t total = fTable.records.size();
    out << "Scored: " << fScored << " of " << total << " records of " << fTable.path << std::endl;
    if (fNotScored.GetTotal() > 0) {
        err << "zansvm: warning: " << fNotScored.GetTotal() << " of " << total << " records of " << fTable.path
            << " were not scored (their result cells are empty):" << std::endl;
        for (const std::string& line : fNotScored.Lines()) err << "zansvm:   " << line << std::endl;
    }
    if (fUnknownTargets > 0) {
        err << "zansvm: warning: " << fUnknownTargets << " scored records have a target value the model does not know "
            << "(no " << modelKind << " category, or not a number); they are left out of the metrics" << std::endl;
    }
    // The warnings above do not depend on the target column, but the metrics do.
    if (fTargetColumn < 0) return;
    if (fTarget.regression) {
        fRegressionMetrics.Print(out, withInterval);
    } else {
        fClassMetrics.Print(out, fTarget.name);
    }
}
