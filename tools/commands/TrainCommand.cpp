#include "tools/commands/TrainCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "interface/StatusCodes.h"
#include "interface/ZanStatus.h"
#include "pmml/PMMLHeaderOptions.h"
#include "tools/columns/DefaultGamma.h"
#include "tools/commands/BuildExtrasOptions.h"
#include "tools/commands/ProbabilityFitPairs.h"
#include "tools/commands/TrainingLimits.h"
#include "tools/csv/CsvReader.h"
#include "tools/csv/TextEncoding.h"
#include "tools/runtime/AtomicFile.h"
#include "tools/runtime/CancelWatch.h"
#include "tools/runtime/NumberText.h"
#include "tools/runtime/OutputFiles.h"
#include "tools/runtime/ProgressPrinter.h"
#include "tools/runtime/StatusText.h"
#include "tools/runtime/ToolError.h"
#include "tools/scoring/LibraryScorer.h"
#include "tools/scoring/VoteScorer.h"
#include "tools/search/CrossValidation.h"

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    std::error_code ec;
    const auto pa = std::filesystem::absolute(a, ec).lexically_normal();
    const auto pb = std::filesystem::absolute(b, ec).lexically_normal();
    return pa == pb;
}

std::string Join(const std::vector<std::string>& items, std::size_t limit) {
    std::string s;
    for (std::size_t i = 0; i < items.size() && i < limit; ++i) s += (i ? ", " : "") + items[i];
    if (items.size() > limit) s += ", ...";
    return s;
}

// Reads one CSV file with the progress line; empty when cancelled.
std::optional<CsvTable> ReadTable(const std::string& path, TextEncoding::Encoding encoding, ProgressPrinter& progress) {
    progress.Begin("reading " + path);
    std::optional<CsvTable> table = CsvReader::ReadFile(path, encoding);
    if (!table) return table;
    progress.End("read " + path + ": " + std::to_string(table->records.size()) + " records");
    return table;
}

void PrintWarnings(const std::vector<ZanSvm::ZanStatus>& warnings, ProgressPrinter& progress) {
    for (const ZanSvm::ZanStatus& w : warnings) progress.Message("zansvm: warning: " + StatusText::Describe(w));
}

}  // namespace

TrainCommand::TrainCommand(const Options& options, std::ostream& out, std::ostream& err)
    : fOptions(options), fOut(out), fErr(err) {}

void TrainCommand::CheckOutputPaths() const {
    std::vector<std::pair<std::string, std::string>> outputs;
    if (!fOptions.pmml.empty()) outputs.emplace_back("--pmml", fOptions.pmml);
    if (!fOptions.predictions.empty()) outputs.emplace_back("--predictions", fOptions.predictions);
    std::vector<std::pair<std::string, std::string>> inputs{{"--data", fOptions.data}};
    if (!fOptions.probabilityData.empty()) inputs.emplace_back("--probability-data", fOptions.probabilityData);
    if (!fOptions.score.empty()) inputs.emplace_back("--score", fOptions.score);
    for (const auto& [option, path] : outputs) {
        for (const auto& [inOption, inPath] : inputs) {
            if (SameFile(path, inPath)) {
                throw ToolError::Input(option + " " + path + " would overwrite the input file of " + inOption);
            }
        }
    }
    if (outputs.size() == 2 && SameFile(outputs[0].second, outputs[1].second)) {
        throw ToolError::Input("--pmml and --predictions name the same file " + fOptions.pmml);
    }
}

void TrainCommand::CheckOptions(const SVMSettings&) const {
    BuildExtrasOptions::Check(fOptions);
    CheckOutputPaths();
}

int TrainCommand::Run() {
    SVMSettings settings;
    fOptions.ApplyTo(settings);
    CheckOptions(settings);

    ProgressPrinter progress(fOptions.ProgressMode(), fErr);
    CancelWatch cancel;
    cancel.SetPollObserver(&progress);
    cancel.InstallSignalHandlers();

    // Inputs, all checked before the build.
    Inputs in;
    if (!ReadTraining(settings, progress, in) || !ReadOthers(settings, progress, in)) {
        return CancelWatch::Exit(fErr, &progress);
    }
    std::string crossValidation;
    if (!fOptions.cv.empty() && !CrossValidation::ScoreSettings(fOptions.cv, fOptions.seed, settings, in.extras,
                                                                *in.types, *in.train, progress, crossValidation)) {
        return CancelWatch::Exit(fErr, &progress);
    }
    OutputFiles outputs;
    AtomicFile* pmmlFile = fOptions.pmml.empty() ? nullptr : &outputs.Add(fOptions.pmml);
    AtomicFile* predictionsFile = fOptions.predictions.empty() ? nullptr : &outputs.Add(fOptions.predictions);

    Model model;
    if (!Build(settings, in, cancel, progress, model)) return CancelWatch::Exit(fErr, &progress);
    if (fOptions.display) {
        progress.Finish();
        model.algorithm->Display(fOut);
    }
    if (pmmlFile && !Export(*model.algorithm, *pmmlFile, progress)) return CancelWatch::Exit(fErr, &progress);

    std::optional<ScoringPass> pass;
    if (in.scoreTable) {
        const ModelColumn& target = in.types->GetTarget();
        progress.Begin("scoring " + fOptions.score);
        const bool byVotes = !fOptions.IsRegression() && !settings.IsAppendProbability();
        pass.emplace(*in.scoreTable, ScoringPass::Target{target.name, target.categories,
                                                         target.kind == ColumnKind::NumericCategorical,
                                                         fOptions.IsRegression(), !byVotes});
        std::unique_ptr<RecordScorer> scorer;
        if (byVotes) {
            scorer = std::make_unique<VoteScorer>(*in.scoreEncoder, *model.algorithm, target.categories);
        } else {
            scorer = std::make_unique<LibraryScorer>(*in.scoreEncoder, *model.algorithm, target.categories,
                                                     fOptions.IsRegression());
        }
        if (!pass->Run(*scorer, predictionsFile ? &predictionsFile->Stream() : nullptr)) {
            return CancelWatch::Exit(fErr, &progress);
        }
        progress.End("scored " + std::to_string(pass->GetNumOfScored()) + " of " +
                     std::to_string(in.scoreTable->records.size()) + " records of " + fOptions.score);
    }

    // Put the outputs in place together.
    if (!outputs.CommitAll()) return CancelWatch::Exit(fErr, &progress);
    progress.Finish();

    PrintModel(settings, in);
    if (!crossValidation.empty()) fOut << crossValidation << std::endl;
    if (pmmlFile) fOut << "PMML: " << pmmlFile->GetPath() << std::endl;
    if (pass) {
        if (predictionsFile) fOut << "Predictions: " << predictionsFile->GetPath() << std::endl;
        pass->Report(fOut, fErr, "training", settings.IsAppendProbability());
    }
    return ExitStatus::OK;
}

bool TrainCommand::ReadTraining(SVMSettings& settings, ProgressPrinter& progress, Inputs& in) const {
    TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
    TextEncoding::FromName(fOptions.encoding, encoding);
    in.training = ReadTable(fOptions.data, encoding, progress);
    if (!in.training) return false;
    const CsvTable& training = *in.training;
    if (training.records.empty()) {
        throw ToolError::Input(fOptions.data + ": the file holds a header but no record to train on");
    }
    if (CancelWatch::ReceivedSignal()) return false;

    const ColumnTypes& types = in.types.emplace(training, fOptions.ColumnChoices());
    in.defaultGamma = DefaultGamma::ApplyTo(settings, types, fOptions.gammaGiven);
    for (const std::string& name : types.GetEmptyColumns()) {
        progress.Message("zansvm: warning: column " + Quoted(name) + " of " + training.path +
                         " holds no value and is left out");
    }
    in.train.emplace(types, training, settings);
    in.train->Report(progress);
    in.extras = BuildExtrasOptions::Make(fOptions, types, CrossValidation::UsableRecords(*in.train));
    if (!fOptions.IsRegression()) {
        TrainingLimits::CheckCategories(types.GetTarget().name, types.GetTarget().categories.size(), progress);
    }
    TrainingLimits::CheckKernelMemory(in.train->GetNumOfUsable(), fOptions.force, training.path, progress);
    return true;
}

bool TrainCommand::ReadOthers(const SVMSettings& settings, ProgressPrinter& progress, Inputs& in) const {
    TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
    TextEncoding::FromName(fOptions.encoding, encoding);
    if (!fOptions.probabilityData.empty()) {
        in.probabilityTable = ReadTable(fOptions.probabilityData, encoding, progress);
        if (!in.probabilityTable) return false;
        in.probability.emplace(*in.types, *in.probabilityTable, settings);
        in.probability->Report(progress);
    }
    if (!fOptions.score.empty()) {
        in.scoreTable = ReadTable(fOptions.score, encoding, progress);
        if (!in.scoreTable) return false;
        in.scoreEncoder.emplace(*in.types, *in.scoreTable, false);
    }
    return !CancelWatch::ReceivedSignal();
}

bool TrainCommand::Build(SVMSettings& settings, Inputs& in, CancelWatch& cancel, ProgressPrinter& progress,
                         Model& model) const {
    model.vars = in.types->MakeVarList();
    settings.SetCancelPointer(&cancel);
    settings.SetProgressListener(progress.GetMode() == ProgressPrinter::Mode::None ? nullptr : &progress);
    model.algorithm.reset(model.factory.CreateSVMAlgorithm(settings, model.vars));
    if (!model.algorithm) {
        if (CancelWatch::ReceivedSignal()) return false;
        throw ToolError(ExitStatus::LibraryError,
                        "creating the algorithm object failed: " + StatusText::Describe(model.factory.GetStatus()));
    }
    const ZanSvm::ZanStatus extrasSet = SetBuildExtras(*model.algorithm, in.extras);
    if (extrasSet.IsError()) {
        throw ToolError(ExitStatus::LibraryError,
                        "the class weights or calibration folds were refused: " + StatusText::Describe(extrasSet));
    }
    const bool withProbabilityData = in.probabilityTable.has_value() && settings.IsAppendProbability();
    progress.BeginBuild(withProbabilityData, !fOptions.IsRegression());
    const ZanSvm::ZanStatus built =
        model.algorithm->Build(in.train->GetSource(), withProbabilityData ? in.probability->GetSource() : nullptr);
    if (CancelWatch::ReceivedSignal() || built.GetErrorCode() == ZanSvm::StatusCode::Cancelled) return false;
    PrintWarnings(model.algorithm->GetBuildWarnings(), progress);
    if (!built.IsError()) return true;
    std::string advice;
    if (built.GetErrorCode() == ZanSvm::StatusCode::LineSearchFailed ||
        built.GetErrorCode() == ZanSvm::StatusCode::FitNotConverged) {
        progress.Begin("finding the pair of categories whose probability fit failed");
        advice = ProbabilityFitPairs::Advice(settings, *in.types, *in.train,
                                             withProbabilityData ? &*in.probability : nullptr, in.extras);
        if (CancelWatch::ReceivedSignal()) return false;
    }
    progress.Finish();
    throw ToolError(ExitStatus::LibraryError, "building the model failed: " + StatusText::Describe(built) + advice);
}

bool TrainCommand::Export(ISVMAlgorithm& algorithm, AtomicFile& file, ProgressPrinter& progress) const {
    PMMLHeaderOptions header;
    header.writeUTF8 = fOptions.utf8;
    progress.BeginExport();
    const ZanSvm::ZanStatus exported = algorithm.ExportPMML(file.Stream(), &header);
    if (CancelWatch::ReceivedSignal() || exported.GetErrorCode() == ZanSvm::StatusCode::Cancelled) return false;
    PrintWarnings(algorithm.GetExportWarnings(), progress);
    if (exported.IsError()) {
        progress.Finish();
        throw ToolError(ExitStatus::LibraryError, "writing the PMML document failed: " + StatusText::Describe(exported));
    }
    return true;
}

void TrainCommand::PrintModel(const SVMSettings& settings, const Inputs& in) const {
    const ColumnTypes& types = *in.types;
    const BuildRecords& train = *in.train;
    const bool regression = fOptions.IsRegression();
    std::size_t numContinuous = 0;
    std::vector<std::string> predictors;
    for (const ModelColumn& c : types.GetColumns()) {
        if (c.isTarget) continue;
        predictors.push_back(c.name);
        if (!c.IsCategorical()) ++numContinuous;
    }
    const char* kernelNames[] = {"linear", "polynomial", "RBF", "sigmoid"};
    fOut << "Model: " << (regression ? "epsilon-SVR" : "C-SVC") << ", " << kernelNames[settings.GetKernelType()]
         << " kernel, trained on " << train.GetNumOfUsable();
    if (train.GetNumOfUnused() > 0) fOut << " of " << in.training->records.size();
    fOut << " records of " << in.training->path;
    if (train.GetNumOfUnused() > 0) {
        fOut << " (" << train.GetNumOfUnused() << " not used: " << train.UnusedSummary() << ")";
    }
    fOut << std::endl;
    const ModelColumn& target = types.GetTarget();
    fOut << "Target: " << target.name;
    if (target.IsCategorical()) {
        fOut << " (" << target.categories.size() << " categories: " << Join(target.categories, 10) << ")";
    } else {
        fOut << " (continuous, " << NumberText::Format(target.min) << " to " << NumberText::Format(target.max) << ")";
    }
    fOut << std::endl;
    fOut << "Predictors: " << Join(predictors, 12) << " (" << numContinuous << " continuous, "
         << predictors.size() - numContinuous << " categorical)" << std::endl;
    if (in.defaultGamma && settings.GetKernelType() != SVMConst::Linear) {
        fOut << "Gamma: " << NumberText::Format(settings.GetGamma()) << " (1 / " << DefaultGamma::DesignColumns(types)
             << " design columns; --gamma sets another)" << std::endl;
    }
    const std::string weights =
        BuildExtrasOptions::WeightsLine(in.extras, target, NumberText::Trim(fOptions.classWeight) == "balanced");
    if (!weights.empty()) fOut << weights << std::endl;
    fOut << BuildExtrasOptions::CalibrationLine(in.extras, regression, settings.IsAppendProbability(),
                                                in.probabilityTable ? fOptions.probabilityData : "")
         << std::endl;
}
