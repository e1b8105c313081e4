#ifndef ZANSVM_TOOLS_OPTIONS_H
#define ZANSVM_TOOLS_OPTIONS_H

#include <string>
#include <vector>

#include "tools/columns/ColumnTypes.h"
#include "tools/runtime/ProgressPrinter.h"

namespace CLI {
class App;
}
class SVMSettings;

// The options of `zansvm train`.
class Options {
public:
    Options();

    // Declares the options on the `train` subcommand.
    void AddTo(CLI::App& train);

    // Parses the build parameters and stores them in the settings through
    // their validating setters. Throws ToolError (exit status 2) naming the
    // option and its accepted range when a value is no number or is refused.
    void ApplyTo(SVMSettings& settings) const;

    bool IsRegression() const { return type == "epsilon-svr"; }
    ColumnTypes::Choices ColumnChoices() const;
    // --quiet and --progress; auto is live on a terminal (not TERM=dumb).
    ProgressPrinter::Mode ProgressMode() const;

    // Input and output
    std::string data;
    std::string target;
    std::string probabilityData;
    std::string pmml;
    bool utf8 = false;
    std::string score;
    std::string predictions;
    std::vector<std::string> categorical;
    std::vector<std::string> continuous;
    std::vector<std::string> ignore;
    bool display = false;
    bool quiet = false;
    std::string progress = "auto";
    std::string encoding = "utf8";
    bool force = false;

    // Build parameters; the defaults are the settings' defaults. Numbers are
    // kept as typed, so that a text that is no number is refused with the
    // option's accepted range like any other refused value.
    std::string type = "csvc";
    std::string kernel = "rbf";
    std::string c;
    std::string gamma;  // empty: the tool's default, see DefaultGamma
    bool gammaGiven = false;
    std::string coef0;
    std::string degree;
    std::string epsilon;
    std::string tolerance;
    std::string tau;
    bool shrinking;
    bool noProbability;
    bool noScaling;
    std::string lower;
    std::string upper;
    // NAME=W,... or "balanced" (ClassWeights); empty: every weight 1.
    std::string classWeight;
    std::string calibrationFolds = "5";

    // Cross-validation
    std::string cv;
    std::string seed = "1";

private:
    // The groups of AddTo, in the order the help shows them.
    void AddFileOptions(CLI::App& train);
    void AddColumnOptions(CLI::App& train);
    void AddModelOptions(CLI::App& train);
    void AddRunOptions(CLI::App& train);
};

#endif
