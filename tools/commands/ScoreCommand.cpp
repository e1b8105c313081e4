#include "tools/commands/ScoreCommand.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "evaluator/SVMDocumentReader.h"
#include "tools/runtime/AtomicFile.h"
#include "tools/runtime/CancelWatch.h"
#include "tools/scoring/ClassificationMetrics.h"
#include "tools/csv/CsvReader.h"
#include "tools/csv/TextEncoding.h"
#include "tools/csv/CsvWriter.h"
#include "tools/runtime/NumberText.h"
#include "tools/columns/RefusalCounter.h"
#include "tools/scoring/RegressionMetrics.h"
#include "tools/scoring/ResultColumns.h"
#include "tools/runtime/ToolError.h"

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

bool Same(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Cell texts of one categorical field: numeric categories are compared as
// numbers (so that "2.50" is the category "2.5"), others as trimmed text.
class CategoryLookup {
public:
    CategoryLookup(const std::vector<std::string>& categories, bool numeric) : fNumeric(numeric) {
        for (std::size_t k = 0; k < categories.size(); ++k) {
            const int index = static_cast<int>(k);
            double v = 0.0;
            if (numeric && NumberText::Parse(categories[k], v)) {
                fNumbers.emplace(v == 0.0 ? 0.0 : v, index);
            } else {
                fTexts.emplace(std::string(NumberText::Trim(categories[k])), index);
            }
        }
    }

    // -1 when the cell is no category.
    int Find(const std::string& cell) const {
        double v = 0.0;
        if (fNumeric && NumberText::Parse(cell, v)) {
            const auto found = fNumbers.find(v == 0.0 ? 0.0 : v);
            if (found != fNumbers.end()) return found->second;
        }
        const auto found = fTexts.find(std::string(NumberText::Trim(cell)));
        return found == fTexts.end() ? -1 : found->second;
    }

private:
    bool fNumeric;
    std::map<double, int> fNumbers;
    std::unordered_map<std::string, int> fTexts;
};

const char* KernelName(SVMDocumentModel::Kernel kernel) {
    switch (kernel) {
        case SVMDocumentModel::Kernel::Polynomial:
            return "polynomial";
        case SVMDocumentModel::Kernel::RadialBasis:
            return "RBF";
        case SVMDocumentModel::Kernel::Sigmoid:
            return "sigmoid";
        default:
            return "linear";
    }
}

}  // namespace

ScoreCommand::ScoreCommand(const ScoreOptions& options, std::ostream& out, std::ostream& err)
    : fOptions(options), fOut(out), fErr(err) {}

int ScoreCommand::Run() {
    if (!fOptions.predictions.empty()) {
        for (const std::string* input : {&fOptions.model, &fOptions.data}) {
            if (Same(fOptions.predictions, *input)) {
                throw ToolError::Input("--predictions " + fOptions.predictions + " would overwrite the input file " +
                                       *input);
            }
        }
    }
    CancelWatch cancel;
    cancel.InstallSignalHandlers();
    auto cancelled = [this]() {
        fErr << "zansvm: cancelled; no output file was written" << std::endl;
        const int signal = CancelWatch::ReceivedSignal();
        return signal > 0 ? 128 + signal : ExitStatus::Cancelled;
    };

    std::unique_ptr<const SVMDocumentModel> model;
    const EvaluatorStatus read = SVMDocumentReader().ReadFile(fOptions.model, model);
    if (!read.IsOK()) throw ToolError::Input(read.Text(fOptions.model));
    const bool regression = model->IsRegression();
    if (!regression && !model->HasProbabilities()) {
        throw ToolError::Input(
            fOptions.model +
            ": the classifier holds no probability parameters (it was trained with "
            "--no-probability), and scores are its probabilities; train it again without that option");
    }

    TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
    TextEncoding::FromName(fOptions.encoding, encoding);
    const CsvTable table = CsvReader::ReadFile(fOptions.data, encoding);
    if (CancelWatch::ReceivedSignal()) return cancelled();
    const std::vector<SVMDocumentModel::Input>& inputs = model->GetInputs();
    std::vector<std::size_t> columnOf;
    std::vector<std::optional<CategoryLookup>> lookups;
    for (const SVMDocumentModel::Input& input : inputs) {
        const int index = table.ColumnIndex(input.name);
        if (index < 0) {
            throw ToolError::Input(table.path + ": the predictor column " + Quoted(input.name) +
                                   " of the model is missing");
        }
        columnOf.push_back(static_cast<std::size_t>(index));
        if (input.categorical) {
            lookups.emplace_back(std::in_place, input.categories, input.numericCategories);
        } else {
            lookups.emplace_back();
        }
    }
    const std::string& targetName = model->GetTargetName();
    const int targetColumn = table.ColumnIndex(targetName);
    const std::vector<std::string>& categories = model->GetTargetCategories();
    const CategoryLookup targetLookup(categories, model->IsTargetNumeric());

    std::unique_ptr<AtomicFile> predictionsFile;
    std::optional<CsvWriter> writer;
    const std::vector<std::string> resultNames = ResultColumns(table.header, categories, regression);
    if (!fOptions.predictions.empty()) {
        predictionsFile = std::make_unique<AtomicFile>(fOptions.predictions);
        writer.emplace(predictionsFile->Stream());
        std::vector<std::string> header = table.header;
        header.insert(header.end(), resultNames.begin(), resultNames.end());
        writer->WriteRecord(header);
    }

    ClassificationMetrics classMetrics(categories);
    RegressionMetrics regressionMetrics;
    RefusalCounter notScored;
    std::size_t unknownTargets = 0;
    std::size_t scored = 0;
    SVMScoreScratch scratch(*model);
    SVMScoreResult result;
    std::vector<double> values(inputs.size());
    std::vector<std::string> row;
    std::size_t count = 0;
    for (const CsvRecord& rec : table.records) {
        if ((++count & 63u) == 0 && CancelWatch::ReceivedSignal()) return cancelled();
        std::vector<std::string> results(resultNames.size());
        Refusal why;
        for (std::size_t k = 0; k < inputs.size() && why.key.empty(); ++k) {
            const std::string& cell = rec.cells[columnOf[k]];
            if (NumberText::IsBlank(cell)) {
                values[k] = std::numeric_limits<double>::quiet_NaN();
            } else if (lookups[k]) {
                const int category = lookups[k]->Find(cell);
                values[k] = category;
                if (category < 0)
                    why.key = "a value of column " + Quoted(inputs[k].name) + " that is no model category";
            } else if (!NumberText::Parse(cell, values[k])) {
                why.key = "text in the continuous column " + Quoted(inputs[k].name);
            }
            if (!why.key.empty()) {
                why.example = "line " + std::to_string(rec.line) + ": " + Quoted(std::string(NumberText::Trim(cell)));
            }
        }
        if (why.key.empty()) {
            const EvaluatorStatus status = model->Score(values.data(), values.size(), scratch, result);
            if (!status.IsOK()) {
                // The message names the input, not the record: records with the same fault count together.
                why.key = status.GetMessage();
                why.example = "line " + std::to_string(rec.line);
            }
        }
        if (why.key.empty()) {
            ++scored;
            const std::string* targetCell =
                targetColumn >= 0 ? &rec.cells[static_cast<std::size_t>(targetColumn)] : nullptr;
            const bool hasTarget = targetCell && !NumberText::IsBlank(*targetCell);
            if (regression) {
                results = {NumberText::Format(result.predicted), NumberText::Format(result.stdDev),
                           NumberText::Format(result.lower), NumberText::Format(result.upper)};
                double actual = 0.0;
                if (hasTarget && NumberText::Parse(*targetCell, actual)) {
                    regressionMetrics.Add(actual, result.predicted, result.lower, result.upper);
                } else if (hasTarget) {
                    ++unknownTargets;
                }
            } else {
                results[0] = categories[static_cast<std::size_t>(result.winner)];
                for (std::size_t k = 0; k < result.probabilities.size() && k + 1 < results.size(); ++k) {
                    results[k + 1] = NumberText::Format(result.probabilities[k]);
                }
                const int actual = hasTarget ? targetLookup.Find(*targetCell) : -1;
                if (actual >= 0) {
                    classMetrics.Add(actual, result.winner);
                } else if (hasTarget) {
                    ++unknownTargets;
                }
            }
        } else {
            notScored.Add(why);
        }
        if (writer) {
            row = rec.cells;
            row.insert(row.end(), results.begin(), results.end());
            writer->WriteRecord(row);
        }
    }

    if (predictionsFile) {
        // A signal now waits until the file is in place.
        CancelWatch::BlockSignals(true);
        if (CancelWatch::ReceivedSignal()) {
            CancelWatch::BlockSignals(false);
            return cancelled();
        }
        try {
            predictionsFile->Commit();
        } catch (...) {
            CancelWatch::BlockSignals(false);
            throw;
        }
        CancelWatch::BlockSignals(false);
    }

    fOut << "Model: " << fOptions.model << " (" << (regression ? "epsilon-SVR" : "C-SVC") << ", "
         << KernelName(model->GetKernel()) << " kernel, " << model->GetNumOfSupportVectors() << " support vectors)"
         << std::endl;
    if (predictionsFile) fOut << "Predictions: " << predictionsFile->GetPath() << std::endl;
    fOut << "Scored: " << scored << " of " << table.records.size() << " records of " << table.path << std::endl;
    if (notScored.GetTotal() > 0) {
        fErr << "zansvm: warning: " << notScored.GetTotal() << " of " << table.records.size() << " records of "
             << table.path << " were not scored (their result cells are empty):" << std::endl;
        for (const std::string& line : notScored.Lines()) fErr << "zansvm:   " << line << std::endl;
    }
    if (unknownTargets > 0) {
        fErr << "zansvm: warning: " << unknownTargets << " scored records have a target value the model does not know "
             << "(no model category, or not a number); they are left out of the metrics" << std::endl;
    }
    if (targetColumn >= 0) {
        if (regression) {
            regressionMetrics.Print(fOut, model->HasProbabilities());
        } else {
            classMetrics.Print(fOut, targetName);
        }
    }
    return ExitStatus::OK;
}
