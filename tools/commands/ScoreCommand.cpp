#include "tools/commands/ScoreCommand.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "evaluator/SVMDocumentReader.h"
#include "tools/csv/CsvReader.h"
#include "tools/csv/TextEncoding.h"
#include "tools/runtime/AtomicFile.h"
#include "tools/runtime/CancelWatch.h"
#include "tools/runtime/OutputFiles.h"
#include "tools/runtime/ToolError.h"
#include "tools/scoring/EvaluatorScorer.h"
#include "tools/scoring/ScoringPass.h"

namespace {

bool Same(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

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

void ScoreCommand::CheckOutputPath() const {
    if (fOptions.predictions.empty()) return;
    for (const std::string* input : {&fOptions.model, &fOptions.data}) {
        if (Same(fOptions.predictions, *input)) {
            throw ToolError::Input("--predictions " + fOptions.predictions + " would overwrite the input file " +
                                   *input);
        }
    }
}

std::unique_ptr<const SVMDocumentModel> ScoreCommand::ReadModel() const {
    std::unique_ptr<const SVMDocumentModel> model;
    const EvaluatorStatus read = SVMDocumentReader().ReadFile(fOptions.model, model);
    if (!read.IsOK()) throw ToolError::Input(read.Text(fOptions.model));
    // A classifier without probability parameters predicts by the votes of its pairs.
    return model;
}

int ScoreCommand::Run() {
    CheckOutputPath();
    CancelWatch cancel;
    cancel.InstallSignalHandlers();

    const std::unique_ptr<const SVMDocumentModel> model = ReadModel();
    const bool regression = model->IsRegression();
    TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
    TextEncoding::FromName(fOptions.encoding, encoding);
    const std::optional<CsvTable> table = CsvReader::ReadFile(fOptions.data, encoding);
    if (!table || CancelWatch::ReceivedSignal()) return CancelWatch::Exit(fErr, nullptr);
    EvaluatorScorer scorer(*model, *table);
    ScoringPass pass(*table, ScoringPass::Target{model->GetTargetName(), model->GetTargetCategories(),
                                                 model->IsTargetNumeric(), regression,
                                                 regression || model->HasProbabilities()});

    OutputFiles outputs;
    AtomicFile* predictionsFile = fOptions.predictions.empty() ? nullptr : &outputs.Add(fOptions.predictions);
    if (!pass.Run(scorer, predictionsFile ? &predictionsFile->Stream() : nullptr)) {
        return CancelWatch::Exit(fErr, nullptr);
    }
    // Without a predictions file nothing is left to put in place.
    if (!outputs.IsEmpty() && !outputs.CommitAll()) return CancelWatch::Exit(fErr, nullptr);

    fOut << "Model: " << fOptions.model << " (" << (regression ? "epsilon-SVR" : "C-SVC") << ", "
         << KernelName(model->GetKernel()) << " kernel, " << model->GetNumOfSupportVectors() << " support vectors"
         << (regression || model->HasProbabilities() ? "" : ", no probabilities: predicted by the votes of its pairs")
         << ")" << std::endl;
    if (predictionsFile) fOut << "Predictions: " << predictionsFile->GetPath() << std::endl;
    pass.Report(fOut, fErr, "model", model->HasProbabilities());
    return ExitStatus::OK;
}
