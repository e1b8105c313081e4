/*
 * Scores a data file with a model read from a PMML document and writes the predictions, a JSON
 * summary and a printed report. Run checks the paths first, then reads the model, whose input
 * names set the feature limit for reading the data. A scorer built on both feeds the scoring pass,
 * which fills the predictions stream and the metrics. Outputs are put in place together after
 * scoring and after the summary is written, and the report is printed only after that. A signal
 * noticed at any of the checks along the way leaves through CancelWatch::Exit before the report.
 */
#include "tools/commands/ScoreCommand.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "evaluator/SVMDocumentReader.h"
#include "tools/commands/RunSummary.h"
#include "tools/csv/DataFile.h"
#include "tools/commands/MessageOptions.h"
#include "tools/csv/TextEncoding.h"
#include "tools/runtime/CancelWatch.h"
#include "tools/runtime/CommandOutputs.h"
#include "tools/runtime/StandardStreams.h"
#include "tools/runtime/ProgressPrinter.h"
#include "tools/runtime/ToolError.h"
#include "tools/scoring/EvaluatorScorer.h"
#include "tools/scoring/FeatureLimitScorer.h"
#include "tools/scoring/ScoringPass.h"

namespace {

// Compares the files themselves, so a link to an input counts as that input. The error code form
// does not throw: an output that does not exist yet comes out as different, which lets a new file
// through.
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

// The path made absolute and free of links and dots as far as it exists.
std::filesystem::path FullPath(const std::string& path) {
    // The error code overloads keep a path that cannot be resolved from throwing. With them
    // `out/../run.json` and `run.json` become the same path even before either file exists.
    std::error_code ec;
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
}

}  // namespace

// The options and both streams are held by reference, so they must outlive the command.
ScoreCommand::ScoreCommand(const ScoreOptions& options, std::ostream& out, std::ostream& err)
    : fOptions(options), fOut(out), fErr(err) {}

void ScoreCommand::CheckOutputPath() const {
    StandardStreams::CheckOneDash({{"--model", fOptions.model}, {"--data", fOptions.data}},
                                  "read from standard input");
    StandardStreams::CheckOneDash({{"--predictions", fOptions.predictions}, {"--json", fOptions.json}},
                                  "written to standard output");
    // Kept as option and path pairs so that the error can name the option at fault. The paths are
    // pointers into fOptions, not copies.
    const std::vector<std::pair<const char*, const std::string*>> outputs{{"--predictions", &fOptions.predictions},
                                                                          {"--json", &fOptions.json}};
    for (const auto& [option, output] : outputs) {
        // An empty path means the output was not asked for, and `-` is a stream rather than a
        // file, so neither can overwrite an input.
        if (output->empty() || StandardStreams::IsDash(*output)) continue;
        for (const std::string* input : {&fOptions.model, &fOptions.data}) {
            if (!StandardStreams::IsDash(*input) && Same(*output, *input)) {
                throw ToolError::Input(std::string(option) + " " + *output + " would overwrite the input file " +
                                       *input);
            }
        }
    }
    // Neither need exist yet.
    const std::string& json = fOptions.json;
    const std::string& predictions = fOptions.predictions;
    // Same needs existing files, so resolved paths are compared here instead. Two dashes are left
    // to the CheckOneDash call above.
    if (!json.empty() && !predictions.empty() && !StandardStreams::IsDash(json) &&
        !StandardStreams::IsDash(predictions) &&
        FullPath(json) == FullPath(predictions)) {
        throw ToolError::Input("--predictions and --json name the same file " + fOptions.json);
    }
}

// Has three outcomes: a model, an exception for a document that was read but refused, or a null
// pointer with `cancelled` set. The caller must test `cancelled` before it uses the pointer.
std::unique_ptr<const SVMDocumentModel> ScoreCommand::ReadModel(bool& cancelled) const {
    std::unique_ptr<const SVMDocumentModel> model;
    const SVMDocumentReader reader;
    EvaluatorStatus read;
    cancelled = false;
    if (StandardStreams::IsDash(fOptions.model)) {
        std::string document;
        // Standard input has no size known beforehand, so the reader's own limit is passed on to
        // bound what is collected in memory.
        if (!StandardStreams::ReadAll(document, SVMDocumentReader::kDefaultSizeLimit)) {
            cancelled = true;
            return model;
        }
        read = reader.ReadMemory(document.data(), document.size(), model);
    } else {
        read = reader.ReadFile(fOptions.model, model);
    }
    if (!read.IsOK()) throw ToolError::Input(read.Text(ModelName()));
    // A classifier without probability parameters predicts by the votes of its pairs.
    return model;
}

std::string ScoreCommand::ModelName() const {
    return StandardStreams::IsDash(fOptions.model) ? StandardStreams::kInputName : fOptions.model;
}

int ScoreCommand::Run() {
    RunSummary summary("score");
    // Comes before any reading, so a clash of paths is reported without waiting for a large model
    // or data file to load.
    CheckOutputPath();
    ProgressPrinter progress(MessageOptions::Mode(fOptions.quiet, fOptions.progress), fErr);
    CancelWatch cancel;
    // Installed before the first read, because reading standard input can wait indefinitely and
    // must be open to interruption.
    cancel.InstallSignalHandlers();

    bool cancelled = false;
    const std::string modelName =
        StandardStreams::IsDash(fOptions.model) ? StandardStreams::kInputName : fOptions.model;
    progress.Begin("reading " + modelName);
    const std::unique_ptr<const SVMDocumentModel> model = ReadModel(cancelled);
    if (cancelled) return CancelWatch::Exit(fErr, &progress);
    progress.End("read " + modelName + ": " +
                 std::to_string(model->GetNumOfSupportVectors()) + " support vectors");
    const bool regression = model->IsRegression();
    TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
    TextEncoding::FromName(fOptions.encoding, encoding);
    std::vector<std::string> inputNames;
    for (const SVMDocumentModel::Input& input : model->GetInputs()) inputNames.push_back(input.name);
    // Taken from the model's input names before the data is read: the LIBSVM reader gets it as a
    // limit, and FeatureLimitScorer gets the same value to judge records by.
    const std::size_t largestIndex = FeatureLimitScorer::LargestIndex(inputNames);
    const std::string dataName = StandardStreams::IsDash(fOptions.data) ? StandardStreams::kInputName : fOptions.data;
    progress.Begin("reading " + dataName);
    const std::optional<CsvTable> table =
        DataFile::Read(fOptions.data, fOptions.format, encoding, LibsvmReader::Limits{largestIndex, 0, ""});
    // Read gives no table when it was interrupted; the second test catches a signal that came as
    // reading finished.
    if (!table || CancelWatch::ReceivedSignal()) return CancelWatch::Exit(fErr, &progress);
    progress.End("read " + dataName + ": " + std::to_string(table->records.size()) + " records");
    summary.Lap("read");
    EvaluatorScorer evaluator(*model, *table);
    FeatureLimitScorer limited(evaluator, *table, largestIndex);
    const bool libsvm = DataFile::IsLibsvm(fOptions.format, fOptions.data);
    // The last value is true for every regressor, and for a classifier only when the model has
    // probabilities, so it also decides which result columns can be filled.
    ScoringPass pass(*table, ScoringPass::Target{model->GetTargetName(), model->GetTargetCategories(),
                                                 model->IsTargetNumeric(), regression,
                                                 regression || model->HasProbabilities()});

    CommandOutputs outputs;
    std::ostream* predictionsFile = fOptions.predictions.empty() ? nullptr : &outputs.Add(fOptions.predictions);
    std::ostream* jsonFile = fOptions.json.empty() ? nullptr : &outputs.Add(fOptions.json);
    // Chosen only after both outputs are added, since either may be standard output. If one is,
    // the report moves to the error stream so that it does not mix with the CSV or JSON.
    std::ostream& report = outputs.UsesStandardOutput() ? fErr : fOut;
    progress.Begin("scoring " + dataName);
    // The cast gives both arms of the conditional one base type. Only LIBSVM data goes through the
    // limiting wrapper; CSV records go straight to the evaluator. An interrupted pass returns
    // here, before CommitAll, so no output file is put in place.
    if (!pass.Run(libsvm ? static_cast<RecordScorer&>(limited) : evaluator, predictionsFile)) {
        return CancelWatch::Exit(fErr, &progress);
    }
    progress.End("scored " + std::to_string(pass.GetNumOfScored()) + " of " + std::to_string(table->records.size()) +
                 " records of " + dataName);
    summary.Lap("score");
    // The summary is itself one of the outputs, so it must be complete before CommitAll. For the
    // same reason its timings cannot include the commit.
    if (jsonFile) WriteSummary(summary, *model, pass, *jsonFile);
    // Without a predictions file nothing is left to put in place.
    if (!outputs.IsEmpty() && !outputs.CommitAll(fOut)) return CancelWatch::Exit(fErr, &progress);
    progress.Finish();

    report << "Model: " << ModelName() << " (" << (regression ? "epsilon-SVR" : "C-SVC") << ", "
           << KernelName(model->GetKernel()) << " kernel, " << model->GetNumOfSupportVectors() << " support vectors"
           << (regression || model->HasProbabilities() ? "" : ", no probabilities: predicted by the votes of its pairs")
           << ")" << std::endl;
    if (predictionsFile) report << "Predictions: " << CommandOutputs::Name(fOptions.predictions) << std::endl;
    pass.Report(report, fErr, "model", model->HasProbabilities());
    if (jsonFile) report << "Summary: " << CommandOutputs::Name(fOptions.json) << std::endl;
    return ExitStatus::OK;
}

void ScoreCommand::WriteSummary(RunSummary& summary, const SVMDocumentModel& model, const ScoringPass& pass,
                                std::ostream& out) const {
    nlohmann::ordered_json& root = summary.Root();
    // Indexed by the numeric value of the document model's kernel enumeration, so the order here
    // must match it.
    const char* kernels[] = {"linear", "polynomial", "rbf", "sigmoid"};
    // This reference holds only until another key is added to `root`: an ordered JSON object
    // stores its members in a vector, which may move them. All changes to `m` must therefore come
    // before `columns` is set.
    nlohmann::ordered_json& m = root["model"];
    m = {{"file", ModelName()},
         {"type", model.IsRegression() ? "epsilon-svr" : "csvc"},
         {"kernel", kernels[static_cast<int>(model.GetKernel())]},
         {"support_vectors", model.GetNumOfSupportVectors()},
         {"probability", model.HasProbabilities()}};
    if (model.GetKernel() != SVMDocumentModel::Kernel::Linear) m["gamma"] = model.GetGamma();
    using Kernel = SVMDocumentModel::Kernel;
    if (model.GetKernel() == Kernel::Polynomial || model.GetKernel() == Kernel::Sigmoid) m["coef0"] = model.GetCoef0();
    if (model.GetKernel() == Kernel::Polynomial) m["degree"] = model.GetDegree();
    nlohmann::ordered_json inputs = nlohmann::ordered_json::array();
    for (const SVMDocumentModel::Input& input : model.GetInputs()) {
        nlohmann::ordered_json i{{"name", input.name}, {"kind", input.categorical ? "categorical" : "continuous"}};
        if (input.categorical) i["categories"] = input.categories;
        inputs.push_back(i);
    }
    nlohmann::ordered_json target{{"name", model.GetTargetName()}};
    if (!model.IsRegression()) target["categories"] = model.GetTargetCategories();
    root["columns"] = {{"target", target}, {"predictors", inputs}};
    // The probability flag is passed as `withInterval`: for a regressor it decides whether the
    // share inside the interval is a number or null. The format is added afterwards because
    // RunSummary::Scoring does not know it.
    root["scoring"] = RunSummary::Scoring(pass, model.HasProbabilities());
    root["scoring"]["format"] = DataFile::IsLibsvm(fOptions.format, fOptions.data) ? "libsvm" : "csv";
    nlohmann::ordered_json files = nlohmann::ordered_json::object();
    // Lists the predictions file only; the summary does not name itself. With no predictions file,
    // `outputs` is an empty object rather than absent.
    if (!fOptions.predictions.empty()) files["predictions"] = CommandOutputs::Name(fOptions.predictions);
    root["outputs"] = files;
    summary.Write(out);
}
