#ifndef ZANSVM_TOOLS_TRAINCOMMAND_H
#define ZANSVM_TOOLS_TRAINCOMMAND_H

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "driver/ISVMAlgorithm.h"
#include "driver/SVMExtras.h"
#include "driver/SVMFactory.h"
#include "interface/SVMSettings.h"
#include "tools/columns/BuildRecords.h"
#include "tools/columns/ColumnTypes.h"
#include "tools/columns/RecordEncoder.h"
#include "tools/commands/Options.h"
#include "tools/csv/CsvTable.h"
#include "tools/scoring/ScoringPass.h"
#include "tools/search/CrossValidation.h"
#include "zancommonr/ZanVarList.h"

class CancelWatch;
class CommandOutputs;
class RunSummary;
class ProgressPrinter;

// `zansvm train`: reads the data files (CSV or LIBSVM), builds the model through the
// library's exported interface, and exports, scores and reports on request.
// Every input is checked and every output file opened before the build, so
// a mistake shows before a long training run. Outputs are put in place only
// when everything succeeded.
class TrainCommand {
public:
    TrainCommand(const Options& options, std::ostream& out, std::ostream& err);

    // The exit status. Throws ToolError for usage, input and library errors.
    int Run();

private:
    // The files read and what was made of them, in the order of reading.
    // Its parts refer to each other: it stays where it was made.
    struct Inputs {
        std::optional<CsvTable> training;
        std::optional<ColumnTypes> types;
        bool defaultGamma = false;
        std::optional<BuildRecords> train;
        std::optional<CsvTable> probabilityTable;
        std::optional<BuildRecords> probability;
        std::optional<CsvTable> scoreTable;
        std::optional<RecordEncoder> scoreEncoder;
        std::size_t largestIndex = 0;  // of the training file's features "f<index>"
        std::optional<CrossValidation::SettingsScore> crossValidation;
        SVMBuildExtras extras;
        std::vector<std::string> warnings;  // the tool's own about the model, for --json
    };
    // The algorithm object with what it was made from.
    struct Model {
        ZanVarList vars;
        SVMFactory factory;
        std::unique_ptr<ISVMAlgorithm> algorithm;
    };

    void CheckOptions(const SVMSettings& settings) const;
    void CheckOutputPaths() const;
    // Refuses a second input or output named `-`.
    void CheckStandardStreams() const;
    // Each step is false when cancelled.
    bool ReadTraining(SVMSettings& settings, ProgressPrinter& progress, Inputs& in) const;
    bool ReadOthers(const SVMSettings& settings, ProgressPrinter& progress, Inputs& in) const;
    bool Build(SVMSettings& settings, Inputs& in, CancelWatch& cancel, ProgressPrinter& progress,
               Model& model) const;
    bool Export(ISVMAlgorithm& algorithm, const CommandOutputs& outputs, std::ostream& file,
                ProgressPrinter& progress) const;
    // Scores the --score file into `pass`; false when cancelled.
    bool ScoreFile(Inputs& in, Model& model, std::ostream* predictions, ProgressPrinter& progress,
                   std::optional<ScoringPass>& pass) const;
    void PrintModel(const SVMSettings& settings, const Inputs& in, std::ostream& out) const;
    // The --json document of the run.
    void WriteSummary(RunSummary& summary, const SVMSettings& settings, const Inputs& in,
                      const std::optional<ScoringPass>& pass, std::ostream& out) const;

    const Options& fOptions;
    std::ostream& fOut;
    std::ostream& fErr;
};

#endif
