#ifndef ZANSVM_TOOLS_EVALUATORSCORER_H
#define ZANSVM_TOOLS_EVALUATORSCORER_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "evaluator/SVMDocumentModel.h"
#include "evaluator/SVMScoreResult.h"
#include "tools/columns/CategoryLookup.h"
#include "tools/csv/CsvTable.h"
#include "tools/scoring/RecordScorer.h"

// Scores through the evaluator with a model read from a PMML document: the
// cells of the model's inputs become its values (an empty cell is missing,
// a categorical cell its category index).
class EvaluatorScorer : public RecordScorer {
public:
    // Throws ToolError (exit status 2) when the file lacks an input column.
    EvaluatorScorer(const SVMDocumentModel& model, const CsvTable& table);

    bool Score(const CsvRecord& record, std::vector<std::string>& results, Prediction& prediction,
               Refusal& why) override;

private:
    bool Encode(const CsvRecord& record, Refusal& why);

    const SVMDocumentModel& fModel;
    std::vector<std::size_t> fColumnOf;                 // per input: column of the file
    std::vector<std::optional<CategoryLookup>> fLookups;  // per input, the categorical ones
    SVMScoreScratch fScratch;
    SVMScoreResult fResult;
    std::vector<double> fValues;
};

#endif
