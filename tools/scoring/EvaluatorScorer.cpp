/*
 * Turns CSV cells into the numeric vector that an SVMDocumentModel scores. The constructor
 * resolves each model input to a column once, so that scoring a record needs no search by name.
 * Score lets Encode fill fValues, runs the model on it and formats fResult into the result cells.
 * Both fill members that the next record overwrites, so one scorer must not serve two threads at
 * once.
 */
#include "tools/scoring/EvaluatorScorer.h"

#include <limits>

#include "tools/runtime/NumberText.h"
#include "tools/runtime/ToolError.h"

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

EvaluatorScorer::EvaluatorScorer(const SVMDocumentModel& model, const CsvTable& table)
    : fModel(model), fScratch(model), fValues(model.GetInputs().size()) {
    std::vector<std::string> names;
    for (const SVMDocumentModel::Input& input : model.GetInputs()) names.push_back(input.name);
    const std::vector<int> indexes = table.ColumnIndexes(names);
    for (std::size_t k = 0; k < names.size(); ++k) {
        const SVMDocumentModel::Input& input = model.GetInputs()[k];
        const int index = indexes[k];
        if (index < 0) {
            throw ToolError::Input(table.path + ": the predictor column " + Quoted(input.name) +
                                   " of the model is missing");
        }
        fColumnOf.push_back(static_cast<std::size_t>(index));
        // fLookups gets an entry for a continuous input too, an empty optional, so that index k
        // means the same input in fColumnOf, fLookups and fValues.
        if (input.categorical) {
            fLookups.emplace_back(std::in_place, input.categories, input.numericCategories);
        } else {
            fLookups.emplace_back();
        }
    }
}

// Fills fValues in the order of the model's inputs and stops at the first cell it cannot use.
// why.key must be empty on entry, because a non-empty key is what marks a cell as refused;
// ScoringPass::Run passes a new Refusal for each record.
bool EvaluatorScorer::Encode(const CsvRecord& rec, Refusal& why) {
    const std::vector<SVMDocumentModel::Input>& inputs = fModel.GetInputs();
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const std::string& cell = rec.cells[fColumnOf[k]];
        if (NumberText::IsBlank(cell)) {
            fValues[k] = std::numeric_limits<double>::quiet_NaN();
        } else if (fLookups[k]) {
            const int category = fLookups[k]->Find(cell);
            // A failed lookup stores a negative index here, but the record is then refused before
            // the model reads it.
            fValues[k] = category;
            if (category < 0) why.key = "a value of column " + Quoted(inputs[k].name) + " that is no model category";
        } else if (!NumberText::Parse(cell, fValues[k])) {
            why.key = "text in the continuous column " + Quoted(inputs[k].name);
        }
        if (!why.key.empty()) {
            // The key names only the column and the kind of fault; the line and the cell text go
            // to the example, so records with the same fault share a key.
            why.example = "line " + std::to_string(rec.line) + ": " + Quoted(std::string(NumberText::Trim(cell)));
            return false;
        }
    }
    return true;
}

bool EvaluatorScorer::Score(const CsvRecord& rec, std::vector<std::string>& results, Prediction& prediction,
                            Refusal& why) {
    if (!Encode(rec, why)) return false;
    const EvaluatorStatus status = fModel.Score(fValues.data(), fValues.size(), fScratch, fResult);
    if (!status.IsOK()) {
        // The message names the input, not the record: records with the same fault count together.
        why.key = status.GetMessage();
        why.example = "line " + std::to_string(rec.line);
        return false;
    }
    if (fModel.IsRegression()) {
        results = {NumberText::Format(fResult.predicted), NumberText::Format(fResult.stdDev),
                   NumberText::Format(fResult.lower), NumberText::Format(fResult.upper)};
        prediction.predicted = fResult.predicted;
        prediction.lower = fResult.lower;
        prediction.upper = fResult.upper;
    } else {
        results[0] = fModel.GetTargetCategories()[static_cast<std::size_t>(fResult.winner)];
        // Bounded by both sizes: with "predicted" as the only result column, results.size() is 1
        // and no probability is written.
        for (std::size_t k = 0; k < fResult.probabilities.size() && k + 1 < results.size(); ++k) {
            results[k + 1] = NumberText::Format(fResult.probabilities[k]);
        }
        prediction.winner = fResult.winner;
    }
    return true;
}
