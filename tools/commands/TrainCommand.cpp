/*
 * Runs one training job from option checks to printed report. Run fills one Inputs object in a
 * fixed order, the training file first, because the column types and the largest feature index
 * found there decide how the other files are read and encoded. The settings travel beside it and
 * change on the way: a default gamma is filled in after the training file is typed, the cancel
 * pointer and progress listener just before the algorithm is created. A step that returns false
 * was cancelled, and Run then leaves through CancelWatch::Exit; other failures leave as ToolError
 * exceptions. Report lines come after the outputs are committed.
 */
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
#include "tools/commands/OptionChecks.h"
#include "tools/commands/BuildExtrasOptions.h"
#include "tools/commands/ProbabilityFitPairs.h"
#include "tools/commands/TrainingLimits.h"
#include "tools/commands/RunSummary.h"
#include "tools/csv/DataFile.h"
#include "tools/csv/TextEncoding.h"
#include "tools/runtime/CancelWatch.h"
#include "tools/runtime/CommandOutputs.h"
#include "tools/runtime/ListText.h"
#include "tools/runtime/NumberText.h"
#include "tools/runtime/ProgressPrinter.h"
#include "tools/runtime/StandardStreams.h"
#include "tools/runtime/StatusText.h"
#include "tools/runtime/ToolError.h"
#include "tools/scoring/FeatureLimitScorer.h"
#include "tools/scoring/LibraryScorer.h"
#include "tools/scoring/VoteScorer.h"
#include "tools/search/CrossValidation.h"

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// When both paths exist, device and inode numbers decide, so a hard link, a symbolic link or
// another spelling of one file still counts as the same file. A path that does not exist yet has
// no inode, which is usual for an output, and the names are compared instead.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    // The error_code overload reports a failure through ec and does not throw. With neither file
    // present, "model.xml" and "./model.xml" both become the working directory followed by
    // model.xml and compare equal.
    std::error_code ec;
    const auto pa = std::filesystem::absolute(a, ec).lexically_normal();
    const auto pb = std::filesystem::absolute(b, ec).lexically_normal();
    return pa == pb;
}

// Reads one data file with the progress line; empty when cancelled.
std::optional<CsvTable> ReadTable(const std::string& path, const Options& options, ProgressPrinter& progress,
                                  const LibsvmReader::Limits& limits = {}) {
    TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
    TextEncoding::FromName(options.encoding, encoding);
    const std::string name = StandardStreams::IsDash(path) ? StandardStreams::kInputName : path;
    progress.Begin("reading " + name);
    std::optional<CsvTable> table = DataFile::Read(path, options.format, encoding, limits);
    // A cancelled read goes back before the End call, so it is not announced as read.
    if (!table) return table;
    progress.End("read " + name + ": " + std::to_string(table->records.size()) + " records");
    return table;
}

// Warnings go through the progress printer, as the other messages of a run do, and not straight to
// the error stream.
void PrintWarnings(const std::vector<ZanSvm::ZanStatus>& warnings, ProgressPrinter& progress) {
    for (const ZanSvm::ZanStatus& w : warnings) progress.Message("zansvm: warning: " + StatusText::Describe(w));
}

}  // namespace

// The options and both streams are held by reference, so they must outlive the command.
TrainCommand::TrainCommand(const Options& options, std::ostream& out, std::ostream& err)
    : fOptions(options), fOut(out), fErr(err) {}

// Inputs and outputs are checked in separate calls, so one of each may be a dash: `--data - --pmml
// -` is a valid pair, while `--data - --score -` is not.
void TrainCommand::CheckStandardStreams() const {
    StandardStreams::CheckOneDash(
        {{"--data", fOptions.data}, {"--probability-data", fOptions.probabilityData}, {"--score", fOptions.score}},
        "read from standard input");
    StandardStreams::CheckOneDash(
        {{"--pmml", fOptions.pmml}, {"--predictions", fOptions.predictions}, {"--json", fOptions.json}},
        "written to standard output");
}

// Collects the options that name real files, then compares each output with each input and with
// the other outputs. Empty options and dashes are left out because they name no file;
// CheckStandardStreams deals with repeated dashes. Inputs are not compared among themselves, so
// one file may serve as both --data and --score.
void TrainCommand::CheckOutputPaths() const {
    std::vector<std::pair<std::string, std::string>> outputs;
    for (const auto& [option, path] : std::vector<std::pair<std::string, std::string>>{
             {"--pmml", fOptions.pmml}, {"--predictions", fOptions.predictions}, {"--json", fOptions.json}}) {
        if (!path.empty() && !StandardStreams::IsDash(path)) outputs.emplace_back(option, path);
    }
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const auto& [option, path] : std::vector<std::pair<std::string, std::string>>{
             {"--data", fOptions.data}, {"--probability-data", fOptions.probabilityData}, {"--score", fOptions.score}}) {
        if (!path.empty() && !StandardStreams::IsDash(path)) inputs.emplace_back(option, path);
    }
    for (const auto& [option, path] : outputs) {
        for (const auto& [inOption, inPath] : inputs) {
            if (SameFile(path, inPath)) {
                throw ToolError::Input(option + " " + path + " would overwrite the input file of " + inOption);
            }
        }
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // Starting at i + 1 visits each pair once and never compares an output with itself: for
        // three outputs the pairs are 0-1, 0-2 and 1-2.
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (SameFile(outputs[i].second, outputs[j].second)) {
                throw ToolError::Input(outputs[i].first + " and " + outputs[j].first + " name the same file " +
                                       outputs[i].second);
            }
        }
    }
}

// Called before a file is read, so a refused combination of options costs no reading time. The
// settings parameter is not used; the checks work from fOptions alone.
void TrainCommand::CheckOptions(const SVMSettings&) const {
    (void)fOptions.TargetName();
    BuildExtrasOptions::Check(fOptions);
    CheckStandardStreams();
    OptionChecks::RefuseUnfitting(fOptions.IsRegression(), fOptions.kernel, fOptions.epsilonGiven, fOptions.gammaGiven);
    CheckOutputPaths();
}

// Objects are declared in an order that matters: the model comes after the watch, the printer and
// the inputs it works with, and so is destroyed before them.
int TrainCommand::Run() {
    RunSummary summary("train");
    SVMSettings settings;
    fOptions.ApplyTo(settings);
    CheckOptions(settings);

    ProgressPrinter progress(fOptions.ProgressMode(), fErr);
    CancelWatch cancel;
    // The watch and its signal handlers are set up before the first read, so an interrupt is
    // noticed while files are still being read and not only during the build.
    cancel.SetPollObserver(&progress);
    cancel.InstallSignalHandlers();

    // Inputs, all checked before the build.
    Inputs in;
    // The short circuit keeps the order: ReadOthers uses in.types and in.largestIndex, which
    // ReadTraining sets, and must not run when that was cancelled.
    if (!ReadTraining(settings, progress, in) || !ReadOthers(settings, progress, in)) {
        return CancelWatch::Exit(fErr, &progress);
    }
    summary.Lap("read");
    std::string crossValidation;
    // Cross-validation runs before the outputs are opened, so cancelling it leaves no output to
    // deal with. The emplace call creates the score that ScoreSettings fills, and its presence
    // later tells WriteSummary that cross-validation took place.
    if (!fOptions.cv.empty()) {
        if (!CrossValidation::ScoreSettings(fOptions.cv, fOptions.seed, settings, in.extras, *in.types, *in.train,
                                            progress,
                                            crossValidation, &in.crossValidation.emplace())) {
            return CancelWatch::Exit(fErr, &progress);
        }
        summary.Lap("cross_validation");
    }
    CommandOutputs outputs;
    // A null pointer means the option was not given; the rest of Run tests these pointers, not the
    // option strings, to decide what to export, write and report.
    std::ostream* pmmlFile = fOptions.pmml.empty() ? nullptr : &outputs.Add(fOptions.pmml);
    std::ostream* predictionsFile = fOptions.predictions.empty() ? nullptr : &outputs.Add(fOptions.predictions);
    std::ostream* jsonFile = fOptions.json.empty() ? nullptr : &outputs.Add(fOptions.json);
    // Standard output carries one file alone.
    std::ostream& report = outputs.UsesStandardOutput() ? fErr : fOut;

    Model model;
    if (!Build(settings, in, cancel, progress, model)) return CancelWatch::Exit(fErr, &progress);
    summary.Lap("build");
    // The progress line is finished first, so the displayed model does not run into it.
    if (fOptions.display) {
        progress.Finish();
        model.algorithm->Display(report);
    }
    if (pmmlFile && !Export(*model.algorithm, outputs, *pmmlFile, progress)) return CancelWatch::Exit(fErr, &progress);
    if (pmmlFile) summary.Lap("export");
    // Stays empty when there is no --score file, and with it the score lap, the scoring part of
    // the summary and the scoring report are left out.
    std::optional<ScoringPass> pass;
    if (!ScoreFile(in, model, predictionsFile, progress, pass)) return CancelWatch::Exit(fErr, &progress);
    if (pass) summary.Lap("score");
    // Written before CommitAll so that the summary is put in place together with the files it
    // names.
    if (jsonFile) WriteSummary(summary, settings, in, pass, *jsonFile);

    // Put the outputs in place together.
    if (!outputs.CommitAll(fOut)) return CancelWatch::Exit(fErr, &progress);
    progress.Finish();

    // From here on the run has succeeded, so the lines naming the PMML, predictions and summary
    // files are printed only for outputs already in place.
    PrintModel(settings, in, report);
    if (!crossValidation.empty()) report << crossValidation << std::endl;
    if (pmmlFile) report << "PMML: " << CommandOutputs::Name(fOptions.pmml) << std::endl;
    if (pass) {
        if (predictionsFile) report << "Predictions: " << CommandOutputs::Name(fOptions.predictions) << std::endl;
        pass->Report(report, fErr, "training", settings.IsAppendProbability());
    }
    if (jsonFile) report << "Summary: " << CommandOutputs::Name(fOptions.json) << std::endl;
    return ExitStatus::OK;
}

// Without a --score file this returns true and leaves `pass` empty: nothing to do is not a
// cancellation. The encoder was built by ReadOthers from the training file's types, so the records
// reach the model in the form it was trained on.
bool TrainCommand::ScoreFile(Inputs& in, Model& model, std::ostream* predictions, ProgressPrinter& progress,
                             std::optional<ScoringPass>& pass) const {
    if (!in.scoreTable) return true;
    const ModelColumn& target = in.types->GetTarget();
    progress.Begin("scoring " + in.scoreTable->path);
    // A classifier without probabilities predicts by the votes of its pairs.
    const bool byVotes = !fOptions.IsRegression() && !model.algorithm->GetSettings().IsAppendProbability();
    pass.emplace(*in.scoreTable, ScoringPass::Target{target.name, target.categories,
                                                     target.kind == ColumnKind::NumericCategorical,
                                                     fOptions.IsRegression(), !byVotes});
    LibraryScorer library(*in.scoreEncoder, *model.algorithm, target.categories, fOptions.IsRegression());
    VoteScorer votes(*in.scoreEncoder, *model.algorithm, target.categories);
    // Both scorers exist and the reference picks one. The cast is needed because the two classes
    // are unrelated to the conditional operator until one operand is turned into their common
    // base.
    RecordScorer& scorer = byVotes ? static_cast<RecordScorer&>(votes) : library;
    FeatureLimitScorer limited(scorer, *in.scoreTable, in.largestIndex);
    const bool libsvm = DataFile::IsLibsvm(fOptions.format, fOptions.score);
    // The index limit comes from the "f<index>" columns of LIBSVM data, so the wrapper is used
    // only when the scored file is LIBSVM; a CSV file goes straight to the chosen scorer.
    if (!pass->Run(libsvm ? static_cast<RecordScorer&>(limited) : scorer, predictions)) return false;
    progress.End("scored " + std::to_string(pass->GetNumOfScored()) + " of " +
                 std::to_string(in.scoreTable->records.size()) + " records of " + in.scoreTable->path);
    return true;
}

// The ordered_json type keeps keys in order of insertion, so the order of these assignments is the
// order of the document. Optional parts are left out entirely, not written as null.
void TrainCommand::WriteSummary(RunSummary& summary, const SVMSettings& settings, const Inputs& in,
                                const std::optional<ScoringPass>& pass, std::ostream& out) const {
    nlohmann::ordered_json& root = summary.Root();
    root["model"] = RunSummary::Settings(settings);
    // True only when the gamma was chosen by default and the kernel uses one; a linear kernel has
    // none, so the flag is false there even if a default was applied.
    root["model"]["default_gamma"] = in.defaultGamma && settings.GetKernelType() != SVMConst::Linear;
    root["columns"] = RunSummary::Columns(*in.types);
    root["training"] = RunSummary::Records(*in.train);
    root["training"]["format"] = fOptions.IsLibsvmData() ? "libsvm" : "csv";
    if (in.probability) root["probability_data"] = RunSummary::Records(*in.probability);
    if (in.crossValidation) {
        const CrossValidation::SettingsScore& cv = *in.crossValidation;
        nlohmann::ordered_json& j = root["cross_validation"];
        // This assignment replaces the whole value, so it has to come before the single keys are
        // added. Finish with j before adding another key to root: ordered_json stores its members
        // in a vector, and growing it can leave the reference dangling.
        j = RunSummary::Score(cv.point, StatusText::Describe(cv.point.failure));
        j["metric"] = fOptions.IsRegression() ? "rmse" : "accuracy";
        j["num_folds"] = cv.numOfFolds;
        j["records"] = cv.numOfRecords;
        j["seed"] = cv.seed;
    }
    if (pass) root["scoring"] = RunSummary::Scoring(*pass, settings.IsAppendProbability());
    if (!in.warnings.empty()) root["warnings"] = in.warnings;
    // Starting from an explicit object makes a run without these files write {} and not null. The
    // summary's own path is not listed.
    nlohmann::ordered_json files = nlohmann::ordered_json::object();
    if (!fOptions.pmml.empty()) files["pmml"] = CommandOutputs::Name(fOptions.pmml);
    if (!fOptions.predictions.empty()) files["predictions"] = CommandOutputs::Name(fOptions.predictions);
    root["outputs"] = files;
    summary.Write(out);
}

// Each step feeds the next: table, column types, default gamma, training records, build extras,
// and last the limits that depend on the usable records.
bool TrainCommand::ReadTraining(SVMSettings& settings, ProgressPrinter& progress, Inputs& in) const {
    in.training = ReadTable(fOptions.data, fOptions, progress);
    if (!in.training) return false;
    const CsvTable& training = *in.training;
    if (training.records.empty()) {
        throw ToolError::Input(training.path + ": the file holds a header but no record to train on");
    }
    in.largestIndex = FeatureLimitScorer::LargestIndex(training.header);
    if (CancelWatch::ReceivedSignal()) return false;

    const ColumnTypes& types = in.types.emplace(training, fOptions.ColumnChoices());
    // Comes after the types, from which the default is worked out, and before the records and the
    // build, which take the settings with gamma already in them.
    in.defaultGamma = DefaultGamma::ApplyTo(settings, types, fOptions.gammaGiven);
    for (const std::string& name : types.GetEmptyColumns()) {
        progress.Message("zansvm: warning: column " + Quoted(name) + " of " + training.path +
                         " holds no value and is left out");
    }
    in.train.emplace(types, training, settings);
    in.train->Report(progress);
    // The usable records are copied only for the class weights that count them.
    in.extras = BuildExtrasOptions::Make(
        fOptions, types,
        fOptions.classWeight.empty() ? std::vector<ZanCommon::Record>() : CrossValidation::UsableRecords(*in.train));
    // A regressor's target is a quantity without pairs of categories, so neither warning applies
    // to it.
    if (!fOptions.IsRegression()) {
        TrainingLimits::CheckNumericTarget(types.GetTarget(), progress);
        TrainingLimits::CheckCategories(types.GetTarget().name, types.GetTarget().categories.size(), progress);
    }
    // Counts the usable records only, since the others do not enter the kernel matrix: 1000
    // records with 200 unusable are judged as 800 rows.
    TrainingLimits::CheckKernelMemory(in.train->GetNumOfUsable(), fOptions.force, training.path, progress);
    return true;
}

// Both files are optional. They are encoded with the training file's column types, not with types
// of their own, so that columns and categories mean the same as in the model.
bool TrainCommand::ReadOthers(const SVMSettings& settings, ProgressPrinter& progress, Inputs& in) const {
    if (!fOptions.probabilityData.empty()) {
        const LibsvmReader::Limits limits{in.largestIndex, in.largestIndex, "the training file"};
        in.probabilityTable = ReadTable(fOptions.probabilityData, fOptions, progress, limits);
        if (!in.probabilityTable) return false;
        in.probability.emplace(*in.types, *in.probabilityTable, settings);
        in.probability->Report(progress);
    }
    if (!fOptions.score.empty()) {
        in.scoreTable = ReadTable(fOptions.score, fOptions, progress, LibsvmReader::Limits{in.largestIndex, 0, ""});
        if (!in.scoreTable) return false;
        in.scoreEncoder.emplace(*in.types, *in.scoreTable, false);
    }
    // Catches a signal that came after the last read, or while neither file was asked for, before
    // the long steps begin.
    return !CancelWatch::ReceivedSignal();
}

// False means cancelled; a library failure throws. The variables are stored in the model next to
// the algorithm created from them, so they live as long as it does.
bool TrainCommand::Build(SVMSettings& settings, Inputs& in, CancelWatch& cancel, ProgressPrinter& progress,
                         Model& model) const {
    model.vars = in.types->MakeVarList();
    // The cancel pointer and listener go into the settings before the algorithm is created from
    // them. In mode None the listener is null.
    settings.SetCancelPointer(&cancel);
    settings.SetProgressListener(progress.GetMode() == ProgressPrinter::Mode::None ? nullptr : &progress);
    model.algorithm.reset(model.factory.CreateSVMAlgorithm(settings, model.vars));
    if (!model.algorithm) {
        // A signal can be what stopped the creation, so it is looked at before the null result is
        // called a library error.
        if (CancelWatch::ReceivedSignal()) return false;
        throw ToolError(ExitStatus::LibraryError,
                        "creating the algorithm object failed: " + StatusText::Describe(model.factory.GetStatus()));
    }
    // The class weights and calibration folds have to be set on the algorithm before Build is
    // called.
    const ZanSvm::ZanStatus extrasSet = SetBuildExtras(*model.algorithm, in.extras);
    if (extrasSet.IsError()) {
        throw ToolError(ExitStatus::LibraryError,
                        "the class weights or calibration folds were refused: " + StatusText::Describe(extrasSet));
    }
    // The probability file counts only when probabilities are wanted; otherwise Build gets a null
    // source even though the file was read and checked.
    const bool withProbabilityData = in.probabilityTable.has_value() && settings.IsAppendProbability();
    progress.BeginBuild(withProbabilityData, !fOptions.IsRegression());
    const ZanSvm::ZanStatus built =
        model.algorithm->Build(in.train->GetSource(), withProbabilityData ? in.probability->GetSource() : nullptr);
    // Cancellation is tested first, so an interrupted build is not reported as a failed one. The
    // warnings after it are printed for a failed build too.
    if (CancelWatch::ReceivedSignal() || built.GetErrorCode() == ZanSvm::StatusCode::Cancelled) return false;
    PrintWarnings(model.algorithm->GetBuildWarnings(), progress);
    if (!built.IsError()) {
        if (settings.IsAppendProbability() && !fOptions.IsRegression()) {
            // The last argument says whether calibration folds made the fit: with 5 folds it is
            // true, but a probability file in use makes it false whatever the number of folds.
            const std::string inverted =
                ProbabilityFitPairs::InvertedWarning(ProbabilityFitPairs::Inverted(*model.algorithm),
                                                     in.types->GetTarget(),
                                                     !withProbabilityData && in.extras.calibrationFolds >= 2);
            if (!inverted.empty()) {
                progress.Message("zansvm: warning: " + inverted);
                // The message is kept as well as printed, because WriteSummary puts in.warnings
                // into the JSON document.
                in.warnings.push_back(inverted);
            }
        }
        return true;
    }
    std::string advice;
    // Only these two failures come from the probability fit, where naming the pair of categories
    // helps. The search is extra work and can itself be cancelled, hence the second look at the
    // signal before the error is thrown.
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

// Writes to the stream Run opened, which is committed later, so a failed or cancelled export
// throws or returns before anything is put in place.
bool TrainCommand::Export(ISVMAlgorithm& algorithm, const CommandOutputs& outputs, std::ostream& file,
                          ProgressPrinter& progress) const {
    PMMLHeaderOptions header;
    header.writeUTF8 = fOptions.utf8;
    progress.BeginExport();
    const ZanSvm::ZanStatus exported = algorithm.ExportPMML(file, &header);
    // As in Build, cancellation is ruled out before the status is read as an error.
    if (CancelWatch::ReceivedSignal() || exported.GetErrorCode() == ZanSvm::StatusCode::Cancelled) return false;
    PrintWarnings(algorithm.GetExportWarnings(), progress);
    if (exported.IsError()) {
        progress.Finish();
        // A write that failed (a full disk) is the file's error, not the document's.
        outputs.CheckWritten(file);
        throw ToolError(ExitStatus::LibraryError, "writing the PMML document failed: " + StatusText::Describe(exported));
    }
    return true;
}

// Reads only what the earlier steps left in `in` and the settings, so it must follow a successful
// build.
void TrainCommand::PrintModel(const SVMSettings& settings, const Inputs& in, std::ostream& out) const {
    const ColumnTypes& types = *in.types;
    const BuildRecords& train = *in.train;
    const bool regression = fOptions.IsRegression();
    std::size_t numContinuous = 0;
    std::vector<std::string> predictors;
    // The target is skipped, and categorical predictors are the remainder: 5 predictors of which 3
    // are continuous print as "3 continuous, 2 categorical".
    for (const ModelColumn& c : types.GetColumns()) {
        if (c.isTarget) continue;
        predictors.push_back(c.name);
        if (!c.IsCategorical()) ++numContinuous;
    }
    // Indexed by the kernel type, so the names must stay in the order of the library's constants,
    // and a new kernel needs an entry here.
    const char* kernelNames[] = {"linear", "polynomial", "RBF", "sigmoid"};
    out << "Model: " << (regression ? "epsilon-SVR" : "C-SVC") << ", " << kernelNames[settings.GetKernelType()]
         << " kernel, trained on " << train.GetNumOfUsable();
    // The total and the reasons appear only when records were left out: "trained on 950 of 1000
    // records of" the file, against plain "trained on 1000 records of" it.
    if (train.GetNumOfUnused() > 0) out << " of " << in.training->records.size();
    out << " records of " << in.training->path;
    if (train.GetNumOfUnused() > 0) {
        out << " (" << train.GetNumOfUnused() << " not used: " << train.UnusedSummary() << ")";
    }
    out << std::endl;
    const ModelColumn& target = types.GetTarget();
    out << "Target: " << target.name;
    if (target.IsCategorical()) {
        out << " (" << target.categories.size() << " categories: " << ListText::Comma(target.categories) << ")";
    } else {
        out << " (continuous, " << NumberText::Format(target.min) << " to " << NumberText::Format(target.max) << ")";
    }
    out << std::endl;
    out << "Predictors: " << ListText::Comma(predictors) << " (" << numContinuous << " continuous, "
        << predictors.size() - numContinuous << " categorical)" << std::endl;
    // Shown only for a default gamma that the kernel uses. With 8 design columns the value is 1 /
    // 8 = 0.125.
    if (in.defaultGamma && settings.GetKernelType() != SVMConst::Linear) {
        out << "Gamma: " << NumberText::Format(settings.GetGamma()) << " (1 / " << DefaultGamma::DesignColumns(types)
            << " design columns; --gamma sets another)" << std::endl;
    }
    // The option is trimmed before the comparison, so "balanced" with blanks around it is still
    // recognised.
    const std::string weights =
        BuildExtrasOptions::WeightsLine(in.extras, target, NumberText::Trim(fOptions.classWeight) == "balanced");
    if (!weights.empty()) out << weights << std::endl;
    // This line is printed on every run. The path is passed only when a probability file was read,
    // and is empty otherwise.
    out << BuildExtrasOptions::CalibrationLine(in.extras, regression, settings.IsAppendProbability(),
                                               in.probabilityTable ? fOptions.probabilityData : "")
        << std::endl;
}
