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

    // The rule for every option of `app` and its subcommands that takes a
    // value: an empty value is refused (exit status 2, naming the option),
    // never taken as "not given". Called once, after all are declared.
    static void RefuseEmptyValues(CLI::App& app);

    // Parses the build parameters and stores them in the settings through
    // their validating setters. Throws ToolError (exit status 2) naming the
    // option and its accepted range when a value is no number or is refused.
    void ApplyTo(SVMSettings& settings) const;

    bool IsRegression() const { return type == "epsilon-svr"; }
    // Whether the training file is a LIBSVM file, by --format or its name.
    bool IsLibsvmData() const;
    // The target column's name: --target, or "label" for a LIBSVM file.
    // Throws ToolError (exit status 2) for a missing --target with a CSV
    // file, or one other than "label" with a LIBSVM file.
    std::string TargetName() const;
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
    std::string format;  // csv, libsvm; empty: by each file's extension
    std::string json;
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
    bool epsilonGiven = false;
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
