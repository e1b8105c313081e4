/*
 * Trains one SVM model from a CSV file and optionally cross-validates it, exports it as PMML and
 * scores a second file. Run first reads and checks its inputs, deriving the column types from the
 * training table; the probability and score tables are then encoded against those same types. The
 * settings gain a default gamma and the cancel and progress hooks before the algorithm is created
 * and built. Output files are opened before the build but committed only after export and scoring,
 * so a cancelled or failed run leaves before any commit. Results go to the output stream, warnings
 * and progress to the error stream.
 */
#include "tools/TrainCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "driver/ISVMAlgorithm.h"
#include "driver/SVMFactory.h"
#include "interface/SVMSettings.h"
#include "interface/StatusCodes.h"
#include "interface/ZanStatus.h"
#include "model/SVMOutput.h"
#include "pmml/PMMLHeaderOptions.h"
#include "tools/AtomicFile.h"
#include "tools/BuildRecords.h"
#include "tools/CancelWatch.h"
#include "tools/ClassificationMetrics.h"
#include "tools/ColumnTypes.h"
#include "tools/CrossValidation.h"
#include "tools/CsvReader.h"
#include "tools/CsvWriter.h"
#include "tools/DefaultGamma.h"
#include "tools/NumberText.h"
#include "tools/ProbabilityFitPairs.h"
#include "tools/ProgressPrinter.h"
#include "tools/RecordEncoder.h"
#include "tools/RefusalCounter.h"
#include "tools/RegressionMetrics.h"
#include "tools/ResultColumns.h"
#include "tools/StatusText.h"
#include "tools/TextEncoding.h"
#include "tools/ToolError.h"
#include "tools/TrainingLimits.h"

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Two existing paths are compared by device and inode, which also recognizes links to one file.
// When either cannot be examined, typically an output not created yet, the normalized absolute
// paths decide, so "./m.xml" equals "m.xml" in the working directory.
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
    // The separator is left out before item 0. With 12 items and a limit of 10, ten names are
    // followed by ", ..."; with exactly 10 there is no ellipsis.
    for (std::size_t i = 0; i < items.size() && i < limit; ++i) s += (i ? ", " : "") + items[i];
    if (items.size() > limit) s += ", ...";
    return s;
}

}  // namespace

TrainCommand::TrainCommand(const Options& options, std::ostream& out, std::ostream& err)
    : fOptions(options), fOut(out), fErr(err) {}

// Compares each requested output with each input, and the outputs with each other, and throws an
// input error on the first clash. Run calls it before reading or opening anything, so a refused
// command leaves the files as they were.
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
    // With two outputs, entry 0 is the PMML file and entry 1 the predictions; committing both to
    // one path would leave just one of the results there.
    if (outputs.size() == 2 && SameFile(outputs[0].second, outputs[1].second)) {
        throw ToolError::Input("--pmml and --predictions name the same file " + fOptions.pmml);
    }
}

// Ends the progress display and turns a cancellation into an exit code. The message holds only as
// long as callers return through here before the first Commit in Run.
int TrainCommand::Cancelled(ProgressPrinter& progress) const {
    progress.Finish();
    fErr << "zansvm: cancelled; no output file was written" << std::endl;
    const int signal = CancelWatch::ReceivedSignal();
    // Follows the shell convention for a process ended by a signal: SIGINT, number 2, gives 130.
    // Without a recorded signal the tool's own cancellation status is used.
    return signal > 0 ? 128 + signal : ExitStatus::Cancelled;
}

int TrainCommand::Run() {
    const bool regression = fOptions.IsRegression();
    SVMSettings settings;
    fOptions.ApplyTo(settings);
    // This depends on the options alone, so it is refused before the time is spent on reading and
    // training. A regressor is not affected by the test.
    if (!regression && settings.IsAppendProbability() == false && !fOptions.score.empty()) {
        throw ToolError::Input("--score: a classifier built with --no-probability cannot score; drop one of them");
    }
    CheckOutputPaths();

    ProgressPrinter progress(fOptions.ProgressMode(), fErr);
    CancelWatch cancel;
    // Both objects are locals declared ahead of the algorithm, so they outlive it; the settings
    // later hold pointers to them.
    cancel.SetPollObserver(&progress);
    cancel.InstallSignalHandlers();

    // Inputs, all checked before the build.
    TextEncoding::Encoding encoding = TextEncoding::Encoding::Utf8;
    TextEncoding::FromName(fOptions.encoding, encoding);
    progress.Begin("reading " + fOptions.data);
    const CsvTable training = CsvReader::ReadFile(fOptions.data, encoding);
    progress.End("read " + fOptions.data + ": " + std::to_string(training.records.size()) + " records");
    // A header without records gives no values to derive column types from, so this comes before
    // ColumnTypes is constructed.
    if (training.records.empty()) {
        throw ToolError::Input(fOptions.data + ": the file holds a header but no record to train on");
    }
    if (CancelWatch::ReceivedSignal()) return Cancelled(progress);

    const ColumnTypes types(training, fOptions.ColumnChoices());
    // The default gamma depends on the number of design columns, which is known only once the
    // column types are. The flag is kept so the summary can tell a default from a chosen value.
    const bool defaultGamma = DefaultGamma::ApplyTo(settings, types, fOptions.gammaGiven);
    for (const std::string& name : types.GetEmptyColumns()) {
        progress.Message("zansvm: warning: column " + Quoted(name) + " of " + training.path +
                         " holds no value and is left out");
    }
    // BuildRecords keeps a reference to the table, so the training table must stay alive and
    // unmoved as long as this object is used.
    BuildRecords train(types, training, settings);
    // Throws when no record is usable, so the limit checks and the build below have at least one
    // training row.
    train.Report(progress);
    if (!regression) {
        TrainingLimits::CheckCategories(types.GetTarget().name, types.GetTarget().categories.size(), progress);
    }
    // The number of usable records is passed, not the file's total, because refused records and
    // those with empty cells do not become training rows.
    TrainingLimits::CheckKernelMemory(train.GetNumOfUsable(), fOptions.force, training.path, progress);

    // The table is declared before the records that refer to it, so it is destroyed after them.
    // Keep this order.
    std::optional<CsvTable> probabilityTable;
    std::optional<BuildRecords> probability;
    if (!fOptions.probabilityData.empty()) {
        progress.Begin("reading " + fOptions.probabilityData);
        probabilityTable = CsvReader::ReadFile(fOptions.probabilityData, encoding);
        progress.End("read " + fOptions.probabilityData + ": " + std::to_string(probabilityTable->records.size()) +
                     " records");
        // The training file's types are reused here: a category that occurs only in the
        // probability file is unknown to the model, and its record is refused.
        probability.emplace(types, *probabilityTable, settings);
        probability->Report(progress);
    }

    std::optional<CsvTable> scoreTable;
    std::optional<RecordEncoder> scoreEncoder;
    if (!fOptions.score.empty()) {
        progress.Begin("reading " + fOptions.score);
        scoreTable = CsvReader::ReadFile(fOptions.score, encoding);
        progress.End("read " + fOptions.score + ": " + std::to_string(scoreTable->records.size()) + " records");
        scoreEncoder.emplace(types, *scoreTable, false);
    }
    if (CancelWatch::ReceivedSignal()) return Cancelled(progress);

    std::string crossValidation;
    // A false result means the cross-validation was cancelled. On success the text is kept and
    // printed with the summary at the end.
    if (!fOptions.cv.empty() &&
        !CrossValidation::ScoreSettings(fOptions.cv, fOptions.seed, settings, types, train, progress, crossValidation)) {
        return Cancelled(progress);
    }

    // Both files stay uncommitted through build, export and scoring. An early return or an
    // exception therefore destroys these objects without a Commit.
    std::unique_ptr<AtomicFile> pmmlFile;
    std::unique_ptr<AtomicFile> predictionsFile;
    if (!fOptions.pmml.empty()) pmmlFile = std::make_unique<AtomicFile>(fOptions.pmml);
    if (!fOptions.predictions.empty()) predictionsFile = std::make_unique<AtomicFile>(fOptions.predictions);

    // The build.
    ZanVarList varList = types.MakeVarList();
    // The hooks must be in the settings before the factory call below, which receives the settings
    // to create the algorithm.
    settings.SetCancelPointer(&cancel);
    settings.SetProgressListener(progress.GetMode() == ProgressPrinter::Mode::None ? nullptr : &progress);
    // Only the live line shows the share of a stage's work done.
    settings.SetWorkListener(progress.GetMode() == ProgressPrinter::Mode::Live ? &progress : nullptr);
    SVMFactory factory;
    std::unique_ptr<ISVMAlgorithm> algorithm(factory.CreateSVMAlgorithm(settings, varList));
    // A missing object may also result from a cancellation during creation, so the signal is
    // checked before this is reported as a library error.
    if (!algorithm) {
        if (CancelWatch::ReceivedSignal()) return Cancelled(progress);
        throw ToolError(ExitStatus::LibraryError,
                        "creating the algorithm object failed: " + StatusText::Describe(factory.GetStatus()));
    }
    // Without appended probabilities the probability file has been read and checked, but the build
    // gets a null source for it.
    const bool withProbabilityData = probabilityTable.has_value() && settings.IsAppendProbability();
    progress.BeginBuild(withProbabilityData, !regression);
    const ZanSvm::ZanStatus built =
        algorithm->Build(train.GetSource(), withProbabilityData ? probability->GetSource() : nullptr);
    // Both conditions are needed: a signal can arrive when the library has already finished with
    // another status, and the library can report a cancellation by itself.
    if (CancelWatch::ReceivedSignal() || built.GetErrorCode() == ZanSvm::StatusCode::Cancelled) {
        return Cancelled(progress);
    }
    // Warnings are printed before the error test, so that a failed build still shows what led up
    // to it.
    for (const ZanSvm::ZanStatus& w : algorithm->GetBuildWarnings()) {
        progress.Message("zansvm: warning: " + StatusText::Describe(w));
    }
    if (built.IsError()) {
        std::string advice;
        // These two codes concern the probability fit, so the failing pair of categories is looked
        // up to add advice to the message. Other errors leave the advice empty.
        if (built.GetErrorCode() == ZanSvm::StatusCode::LineSearchFailed ||
            built.GetErrorCode() == ZanSvm::StatusCode::FitNotConverged) {
            progress.Begin("finding the pair of categories whose probability fit failed");
            advice = ProbabilityFitPairs::Advice(settings, types, train, withProbabilityData ? &*probability : nullptr);
            // The search for the pair can be interrupted too; the run then ends as cancelled and
            // not with the build error.
            if (CancelWatch::ReceivedSignal()) return Cancelled(progress);
        }
        progress.Finish();
        throw ToolError(ExitStatus::LibraryError,
                        "building the model failed: " + StatusText::Describe(built) + advice);
    }

    if (fOptions.display) {
        // The progress display is ended first so that its line does not mix with the model's text.
        progress.Finish();
        algorithm->Display(fOut);
    }

    if (pmmlFile) {
        PMMLHeaderOptions header;
        header.writeUTF8 = fOptions.utf8;
        progress.BeginExport();
        // The document goes to the uncommitted file's stream, so a failure here or in the scoring
        // below does not put it in place.
        const ZanSvm::ZanStatus exported = algorithm->ExportPMML(pmmlFile->Stream(), &header);
        if (CancelWatch::ReceivedSignal() || exported.GetErrorCode() == ZanSvm::StatusCode::Cancelled) {
            return Cancelled(progress);
        }
        for (const ZanSvm::ZanStatus& w : algorithm->GetExportWarnings()) {
            progress.Message("zansvm: warning: " + StatusText::Describe(w));
        }
        if (exported.IsError()) {
            progress.Finish();
            throw ToolError(ExitStatus::LibraryError, "writing the PMML document failed: " + StatusText::Describe(exported));
        }
    }

    // Scoring.
    const ModelColumn& target = types.GetTarget();
    ClassificationMetrics classMetrics(target.categories);
    RegressionMetrics regressionMetrics;
    RefusalCounter notScored;
    std::size_t unknownTargets = 0;
    std::size_t scored = 0;
    if (scoreTable) {
        progress.Begin("scoring " + fOptions.score);
        std::optional<CsvWriter> writer;
        // The row starts as the score file's header and is reused below for the records, so input
        // columns come first and result columns follow.
        std::vector<std::string> row = scoreTable->header;
        const std::vector<std::string> resultNames =
            ResultColumns(scoreTable->header, types.GetTarget().categories, regression);
        if (predictionsFile) {
            writer.emplace(predictionsFile->Stream());
            row.insert(row.end(), resultNames.begin(), resultNames.end());
            writer->WriteRecord(row);
        }
        const int numClasses = static_cast<int>(target.categories.size());
        std::size_t count = 0;
        for (const CsvRecord& rec : scoreTable->records) {
            // The signal is polled at records 64, 128, 192 and so on, because the low six bits of
            // the count are zero there.
            if ((++count & 63u) == 0 && CancelWatch::ReceivedSignal()) return Cancelled(progress);
            // The cells start out empty and stay so for a record that cannot be scored. It is
            // still written, so the predictions keep one row per input record, in the same order.
            std::vector<std::string> results(resultNames.size());
            ZanCommon::Record record;
            Refusal why;
            // A failed encoding leaves its reason in why, which is counted after this block. The
            // two error branches set the key themselves, and the success branch clears it.
            if (scoreEncoder->Encode(rec, record, why)) {
                std::unique_ptr<SVMOutput> output =
                    regression ? std::make_unique<SVMOutput>() : std::make_unique<SVMOutput>(numClasses);
                const ZanSvm::ZanStatus status = algorithm->Score(record, output.get());
                const int winner = output->GetWinningIndex();
                if (status.IsError()) {
                    why.key = "library " + StatusText::Describe(status);
                    // A winner outside the category list has to be caught here, since it is used
                    // below as an index into the categories and for the metrics.
                    why.example = "line " + std::to_string(rec.line);
                } else if (!regression && (winner < 0 || winner >= numClasses)) {
                    why.key = "no winning class in the library's result";
                    why.example = "line " + std::to_string(rec.line);
                } else {
                    ++scored;
                    double actual = 0.0;
                    const bool known = scoreEncoder->TargetValue(rec, actual);
                    // Counts a target cell that has text but no value known to the model; a blank
                    // one just means the outcome is not given. HasTarget is tested first because
                    // the column lookup is valid only if the score file has the target.
                    if (scoreEncoder->HasTarget() && !known && !NumberText::IsBlank(rec.cells[static_cast<std::size_t>(
                                                                   scoreTable->ColumnIndex(target.name))])) {
                        ++unknownTargets;
                    }
                    if (regression) {
                        double lower = 0.0, upper = 0.0;
                        output->GetCI(lower, upper);
                        // The order must match the names ResultColumns returns for a regressor:
                        // mean, standard deviation, then the lower and upper interval limits.
                        results = {NumberText::Format(output->GetPredMean()), NumberText::Format(output->GetStdDev()),
                                   NumberText::Format(lower), NumberText::Format(upper)};
                        if (known) regressionMetrics.Add(actual, output->GetPredMean(), lower, upper);
                    } else {
                        results[0] = target.categories[static_cast<std::size_t>(winner)];
                        const std::vector<double>& p = output->GetOutProbabilities();
                        // Cell 0 holds the winning category, so probability k goes to cell k + 1.
                        // With three probabilities and four cells, k runs from 0 to 2; the second
                        // bound keeps the write inside the row.
                        for (std::size_t k = 0; k < p.size() && k + 1 < results.size(); ++k) {
                            results[k + 1] = NumberText::Format(p[k]);
                        }
                        // For a classifier the encoded target value is the category's index, so
                        // the cast gives a number comparable with the winner.
                        if (known) classMetrics.Add(static_cast<int>(actual), winner);
                    }
                    why.key.clear();
                }
            }
            if (!why.key.empty()) notScored.Add(why);
            if (writer) {
                row = rec.cells;
                row.insert(row.end(), results.begin(), results.end());
                writer->WriteRecord(row);
            }
        }
        progress.End("scored " + std::to_string(scored) + " of " + std::to_string(scoreTable->records.size()) +
                     " records of " + fOptions.score);
    }

    // Put the outputs in place together; a signal now waits until they are.
    CancelWatch::BlockSignals(true);
    // A signal that came in before the block still cancels the run, as nothing has been committed
    // yet. Signals are unblocked on this path, on an exception and after the commits.
    if (CancelWatch::ReceivedSignal()) {
        CancelWatch::BlockSignals(false);
        return Cancelled(progress);
    }
    try {
        if (pmmlFile) pmmlFile->Commit();
        if (predictionsFile) predictionsFile->Commit();
    } catch (...) {
        CancelWatch::BlockSignals(false);
        throw;
    }
    CancelWatch::BlockSignals(false);
    progress.Finish();

    // Summary.
    std::size_t numContinuous = 0;
    std::vector<std::string> predictors;
    for (const ModelColumn& c : types.GetColumns()) {
        if (c.isTarget) continue;
        predictors.push_back(c.name);
        if (!c.IsCategorical()) ++numContinuous;
    }
    // Indexed by the kernel type, so the order of the names must follow the values of that
    // enumeration.
    const char* kernelNames[] = {"linear", "polynomial", "RBF", "sigmoid"};
    fOut << "Model: " << (regression ? "epsilon-SVR" : "C-SVC") << ", " << kernelNames[settings.GetKernelType()]
         << " kernel, trained on " << train.GetNumOfUsable();
    // The total and the reasons appear only when records were dropped, as in "trained on 95 of 100
    // records of a.csv (5 not used: ...)".
    if (train.GetNumOfUnused() > 0) fOut << " of " << training.records.size();
    fOut << " records of " << training.path;
    if (train.GetNumOfUnused() > 0) {
        fOut << " (" << train.GetNumOfUnused() << " not used: " << train.UnusedSummary() << ")";
    }
    fOut << std::endl;
    fOut << "Target: " << target.name;
    if (target.IsCategorical()) {
        fOut << " (" << target.categories.size() << " categories: " << Join(target.categories, 10) << ")";
    } else {
        fOut << " (continuous, " << NumberText::Format(target.min) << " to " << NumberText::Format(target.max) << ")";
    }
    fOut << std::endl;
    fOut << "Predictors: " << Join(predictors, 12) << " (" << numContinuous << " continuous, "
         << predictors.size() - numContinuous << " categorical)" << std::endl;
    // Shown only when the default was applied and the kernel is not linear, since a linear kernel
    // has no gamma.
    if (defaultGamma && settings.GetKernelType() != SVMConst::Linear) {
        fOut << "Gamma: " << NumberText::Format(settings.GetGamma()) << " (1 / " << DefaultGamma::DesignColumns(types)
             << " design columns; --gamma sets another)" << std::endl;
    }
    if (!crossValidation.empty()) fOut << crossValidation << std::endl;
    if (pmmlFile) fOut << "PMML: " << pmmlFile->GetPath() << std::endl;
    if (scoreTable) {
        if (predictionsFile) fOut << "Predictions: " << predictionsFile->GetPath() << std::endl;
        fOut << "Scored: " << scored << " of " << scoreTable->records.size() << " records of " << scoreTable->path
             << std::endl;
        // The total covers refused encodings, library errors and results without a winner; Lines
        // gives the breakdown by reason.
        if (notScored.GetTotal() > 0) {
            fErr << "zansvm: warning: " << notScored.GetTotal() << " of " << scoreTable->records.size()
                 << " records of " << scoreTable->path << " were not scored (their result cells are empty):" << std::endl;
            for (const std::string& line : notScored.Lines()) fErr << "zansvm:   " << line << std::endl;
        }
        // These records were scored and count as such; only their comparison with the actual value
        // is missing.
        if (unknownTargets > 0) {
            fErr << "zansvm: warning: " << unknownTargets << " scored records have a target value the model does not know "
                 << "(no training category, or not a number); they are left out of the metrics" << std::endl;
        }
        // Without a target column in the score file there is nothing to compare with, so no
        // metrics are printed.
        if (scoreEncoder->HasTarget()) {
            if (regression) {
                regressionMetrics.Print(fOut, settings.IsAppendProbability());
            } else {
                classMetrics.Print(fOut, target.name);
            }
        }
    }
    return ExitStatus::OK;
}
