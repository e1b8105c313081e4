/*
 * Declares the train command's options, fills them with defaults read from SVMSettings, and turns
 * the parsed text into settings, column choices and a progress mode. The constructor sets the
 * default texts, AddTo binds CLI11 to the members, and the parse writes into them; only then do
 * ApplyTo, ColumnChoices and TargetName give meaningful results. CLI11 keeps references to the
 * members and two callbacks hold `this`, so the object must stay at the same address until the
 * parse is over. The model's numbers stay text until ApplyTo, which refuses bad ones with the
 * option's name and range.
 */
#include "tools/commands/Options.h"

#include <CLI/CLI.hpp>

#include "interface/SVMSettings.h"
#include "tools/csv/DataFile.h"
#include "tools/commands/MessageOptions.h"
#include "tools/runtime/NumberText.h"
#include "tools/runtime/ToolError.h"

namespace {

// Being noreturn, it lets callers use it as the failing branch and carry on below without a return
// of their own.
[[noreturn]] void Refuse(const std::string& option, const std::string& value, const std::string& range) {
    throw ToolError::Input(option + " " + value + " is refused: the accepted range is " + range);
}

// Text with nothing left after trimming is shown whole and in quotes, so that a blank value stays
// visible in the message.
std::string Shown(const std::string& text) {
    const std::string trimmed(NumberText::Trim(text));
    return trimmed.empty() ? "\"" + text + "\"" : trimmed;
}

// The option's text as a finite decimal number. Anything else (no number,
// an infinity, NaN, hexadecimal) is refused with the range: the setters
// accept infinities, and a model built on them is meaningless.
double Real(const char* option, const std::string& text, const std::string& range) {
    // Refuse does not return, so the return below is reached only after a successful parse and the
    // initial 0.0 is never passed off as a typed value.
    double value = 0.0;
    if (!NumberText::Parse(text, value)) Refuse(option, Shown(text), range);
    return value;
}

// Parses a parameter whose setter accepts only values > 0, and stores it.
void PositiveTo(SVMSettings& settings, bool (SVMSettings::*setter)(double), const char* option,
                const std::string& text, const char* name) {
    // The same range text serves both refusals, unreadable text and a value the setter rejects.
    // For --C 0 the parse succeeds, SetC returns false, and the message reads "--C 0 is refused:
    // the accepted range is C > 0, finite".
    const std::string range = std::string(name) + " > 0, finite";
    if (!(settings.*setter)(Real(option, text, range))) Refuse(option, Shown(text), range);
}

}  // namespace

// Must run before AddTo, because capture_default_str copies the text a member holds at that moment
// into the help. The defaults are written as text and parsed again by ApplyTo, like typed values.
// The two "no" flags are the inverse of the settings' switches, and gamma stays empty because it
// has no fixed default to show.
Options::Options() {
    const SVMSettings defaults;
    c = NumberText::Format(defaults.GetC());
    coef0 = NumberText::Format(defaults.GetBias());
    degree = std::to_string(defaults.GetDegree());
    epsilon = NumberText::Format(defaults.GetEpsilon());
    tolerance = NumberText::Format(defaults.GetTolerance());
    tau = NumberText::Format(defaults.GetTau());
    shrinking = defaults.IsShrinking();
    noProbability = !defaults.IsAppendProbability();
    noScaling = !defaults.IsVarScaling();
    lower = NumberText::Format(defaults.GetLowerBoundOfPredictors());
    upper = NumberText::Format(defaults.GetUpperBoundOfPredictors());
}

void Options::RefuseEmptyValues(CLI::App& app) {
    // A CLI11 validator reports failure by returning a message; an empty string means the value is
    // accepted.
    const CLI::Validator notEmpty(
        [](std::string& value) {
            return value.empty() ? std::string("an empty value is refused: give one, or leave the option out")
                                 : std::string();
        },
        "", "NotEmpty");
    // As a transform it runs before the option's own checks (a list of names, say).
    for (CLI::Option* option : app.get_options()) {
        if (option->get_type_size_max() > 0) option->transform(notEmpty);
    }
    // The argument matters: with an empty filter CLI11 returns every declared subcommand, while
    // the call without arguments returns only those already parsed, which before the parse would
    // be none.
    for (CLI::App* sub : app.get_subcommands({})) RefuseEmptyValues(*sub);
}

// The file options must come before the model options: AddModelOptions looks up --probability-data
// by name, and CLI11's get_option throws when that option is not declared yet.
void Options::AddTo(CLI::App& train) {
    AddFileOptions(train);
    AddColumnOptions(train);
    AddModelOptions(train);
    AddRunOptions(train);
}

// --target is not marked required here, because whether it may be missing depends on the data
// format; TargetName decides that after the parse.
void Options::AddFileOptions(CLI::App& train) {
    const char* files = "Input and output";
    train.add_option("--data", data, "Training data: a CSV file with a header row, a LIBSVM file, or - for standard "
                     "input")->required()->group(files);
    train.add_option("--target", target, "Name of the target column (required for a CSV file; a LIBSVM file's target "
                     "is its label, the column \"label\")")->group(files);
    train.add_option("--format", format, "Format of every data file read: csv, or libsvm (label index:value ...; "
                     "default: libsvm for the extensions .libsvm, .svm and .svmlight, csv otherwise)")
        ->check(CLI::IsMember({"csv", "libsvm"}))
        ->group(files);
    train.add_option("--probability-data", probabilityData,
                     "Data file (CSV or LIBSVM) whose records fit the probabilities (classifier) or the error scale "
                     "(regressor)")
        ->group(files);
    // The pointer is kept so that --utf8 can depend on this option: giving --utf8 without --pmml
    // is then a parse error. --predictions depends on --score in the same way.
    auto* pmmlOption =
        train.add_option("--pmml", pmml, "Write the model as a PMML 3.1 document to this file (- for standard output)")
            ->group(files);
    train.add_flag("--utf8", utf8, "Write the PMML document in UTF-8 (default ISO-8859-1)")->needs(pmmlOption)->group(files);
    auto* scoreOption =
        train.add_option("--score", score, "Score every record of this data file, CSV or LIBSVM (columns matched by name)")
            ->group(files);
    train.add_option("--predictions", predictions,
                     "Write the scored records with their results to this CSV file (- for standard output)")
        ->needs(scoreOption)
        ->group(files);
    train.add_option("--json", json, "Write the run's summary as a JSON document to this file (- for standard output)")
        ->group(files);
    train.add_flag("--display", display, "Print the algorithm object's dump")->group(files);
    train.add_option("--encoding", encoding,
                     "Encoding of every CSV file read: utf8, or latin1 (ISO-8859-1, converted to UTF-8)")
        ->check(CLI::IsMember({"utf8", "latin1"}))
        ->capture_default_str()
        ->group(files);
    train.add_flag("--force", force,
                   "Train even when the kernel matrix needs more memory than the machine has available")
        ->group(files);
}

// The delimiter splits one argument into several names, so "a,b" arrives as two entries. Whether
// the names exist, or stand in more than one list, is not checked here; ColumnChoices passes the
// three lists on as they are.
void Options::AddColumnOptions(CLI::App& train) {
    const char* columns = "Columns";
    train.add_option("--categorical", categorical, "Columns to treat as categorical (comma-separated)")
        ->delimiter(',')
        ->group(columns);
    train.add_option("--continuous", continuous, "Columns to treat as continuous (comma-separated)")
        ->delimiter(',')
        ->group(columns);
    train.add_option("--ignore", ignore, "Columns to leave out (comma-separated)")->delimiter(',')->group(columns);
}

void Options::AddModelOptions(CLI::App& train) {
    const char* model = "Model";
    train.add_option("--type", type, "Model type")
        ->check(CLI::IsMember({"csvc", "epsilon-svr"}))
        ->capture_default_str()
        ->group(model);
    train.add_option("--kernel", kernel, "Kernel function")
        ->check(CLI::IsMember({"linear", "polynomial", "rbf", "sigmoid"}))
        ->capture_default_str()
        ->group(model);
    // Binding to a string keeps CLI11 from converting the number itself, which leaves refusals to
    // ApplyTo. The type name is set by hand because a string would otherwise be shown as TEXT in
    // the help.
    const auto number = [&](const char* name, std::string& value, const char* help, const char* typeName) {
        train.add_option(name, value, help)->type_name(typeName)->capture_default_str()->group(model);
    };
    number("--C", c, "Cost of constraint violation (> 0)", "FLOAT");
    // Declared without the `number` helper because there is no default text to capture: the
    // default depends on the data's columns. The callback runs only when the option is given, and
    // ApplyTo relies on its flag.
    train.add_option("--gamma", gamma, "Kernel gamma: polynomial, rbf, sigmoid (> 0; default 1 / the number of "
                     "design columns: one per continuous predictor and one per category of a categorical one)")
        ->type_name("FLOAT")
        ->each([this](const std::string&) { gammaGiven = true; })
        ->group(model);
    number("--coef0", coef0, "Kernel additive constant: polynomial, sigmoid", "FLOAT");
    number("--degree", degree, "Polynomial degree (>= 1)", "INT");
    number("--epsilon", epsilon, "Width of the regressor's insensitive tube (> 0)", "FLOAT");
    // The epsilon text is filled in even when the user typed nothing, so only this callback can
    // tell a given value from the default.
    train.get_option("--epsilon")->each([this](const std::string&) { epsilonGiven = true; });
    number("--tolerance", tolerance, "Stopping tolerance of the optimiser (> 0)", "FLOAT");
    number("--tau", tau, "Smallest curvature the optimiser uses (> 0)", "FLOAT");
    train.add_flag("--shrinking", shrinking,
                   "Use the shrinking heuristic: it may save time and changes nothing in the result")
        ->group(model);
    auto* noProb = train.add_flag("--no-probability", noProbability,
                                  "Fit no probabilities (a classifier then scores by the votes of its pairs) or no "
                                  "error scale (regressor)")
                       ->group(model);
    // The exclusion works in both directions, whichever option is typed first. A data set for
    // fitting probabilities would have no use when none are fitted.
    train.get_option("--probability-data")->excludes(noProb);
    train.add_option("--class-weight", classWeight,
                     "Classifier: multiply C for the records of each named category, NAME=W,... (W > 0, finite; "
                     "categories not named keep 1), or balanced: n / (K n_k) for the n_k of n records in each of the "
                     "K categories")
        ->type_name("NAME=W,...|balanced")
        ->group(model);
    // ApplyTo does not read this value, nor the class weights, --cv or --seed. They stay as typed,
    // and the ranges in their help texts are not enforced in these functions.
    number("--calibration-folds", calibrationFolds,
           "Fit the probabilities (classifier) or the error scale (regressor) to the out-of-fold values of K "
           "folds (K >= 2), or 0: to the training records' own values", "K");
    train.add_flag("--no-scaling", noScaling, "Use continuous predictors unscaled")->group(model);
    number("--lower", lower, "Lower end of the predictors' scaled interval", "FLOAT");
    number("--upper", upper, "Upper end of the predictors' scaled interval", "FLOAT");
}

// An empty `cv` means no cross-validation, so no default is shown for it. The seed's default of
// "1" does not count as given; only a typed --seed without --cv breaks the dependency.
void Options::AddRunOptions(CLI::App& train) {
    const char* validation = "Cross-validation";
    auto* cvOption = train.add_option("--cv", cv, "Print the accuracy (classifier) or RMSE (regressor) of K-fold "
                                      "cross-validation before training (K >= 2)")
                         ->type_name("K")
                         ->group(validation);
    train.add_option("--seed", seed, "Seed of the folds' random assignment (an integer >= 0)")
        ->type_name("INT")
        ->capture_default_str()
        ->needs(cvOption)
        ->group(validation);

    MessageOptions::AddTo(train, progress, quiet);

    train.footer(
        "Standard input and output: - names standard input for one file read (only one) and standard output for "
        "one file written; when a file goes to standard output, the summary goes to standard error.\n"
        "Limits: a line, or a quoted field over lines, longer than 64 MB is refused. Text that is not UTF-8 (after "
        "--encoding) or holds a NUL or another control character is refused with its file, line and column. The "
        "kernel matrix of n records takes 8 n(n+1)/2 bytes: more than the available memory is refused before the "
        "build unless --force is given. A target of more than 100 categories is warned of (one model per pair).");
}

// Values are stored one after another, so a throw part of the way leaves the earlier ones already
// changed. Settings that were passed to a failed call should not be used for a build.
void Options::ApplyTo(SVMSettings& settings) const {
    settings.SetModelType(IsRegression() ? SVMConst::EpsilonSVR : SVMConst::CSVC);
    // The parse admits only these four names, so exactly one branch applies. Any other text would
    // silently leave the kernel the settings already had; a new kernel needs a line here as well
    // as in the option's check.
    if (kernel == "linear") settings.SetKernelType(SVMConst::Linear);
    if (kernel == "polynomial") settings.SetKernelType(SVMConst::Polynomial);
    if (kernel == "rbf") settings.SetKernelType(SVMConst::RBF);
    if (kernel == "sigmoid") settings.SetKernelType(SVMConst::Sigmoid);

    PositiveTo(settings, &SVMSettings::SetC, "--C", c, "C");
    // Without --gamma the string holds no number to parse, so the settings' own gamma is left
    // untouched here.
    if (gammaGiven) PositiveTo(settings, &SVMSettings::SetGamma, "--gamma", gamma, "gamma");
    settings.SetBias(Real("--coef0", coef0, "any finite number"));
    int degreeValue = 0;
    // The order matters: SetDegree runs only once the parse has filled degreeValue. Both failures
    // end in the same message.
    if (!NumberText::ParseInt(degree, degreeValue) || !settings.SetDegree(degreeValue)) {
        Refuse("--degree", Shown(degree), "an integer degree >= 1");
    }
    // Stored for a classifier too, where it is the default text unless the user typed one. Whether
    // a typed value fits the model type is a question for OptionChecks, not for this method.
    PositiveTo(settings, &SVMSettings::SetEpsilon, "--epsilon", epsilon, "epsilon");
    PositiveTo(settings, &SVMSettings::SetTolerance, "--tolerance", tolerance, "tolerance");
    // The settings store any tau; the optimiser divides by it.
    const double tauValue = Real("--tau", tau, "tau > 0, finite");
    // Written as a negated comparison so that a NaN would be refused as well, which `tauValue <=
    // 0.0` would let through.
    if (!(tauValue > 0.0)) Refuse("--tau", Shown(tau), "tau > 0, finite");
    settings.SetTau(tauValue);
    settings.SetShrinking(shrinking);
    settings.SetAppendProbability(!noProbability);
    settings.SetVarScaling(!noScaling);
    // Both ends are parsed before they are compared, so text that is no number is reported under
    // its own option. The comparison is strict: --lower 1 --upper 1 is refused. When only one end
    // is typed, it is compared with the other's default.
    const double lowerValue = Real("--lower", lower, "a finite number below --upper");
    const double upperValue = Real("--upper", upper, "a finite number above --lower");
    // The settings accept any pair; an empty or reversed interval scales every predictor away.
    if (!(lowerValue < upperValue)) {
        throw ToolError::Input("--lower " + Shown(lower) + " and --upper " + Shown(upper) +
                               " are refused: the accepted range is --lower < --upper");
    }
    settings.SetLowerBoundOfPredictors(lowerValue);
    settings.SetUpperBoundOfPredictors(upperValue);
}

ColumnTypes::Choices Options::ColumnChoices() const {
    ColumnTypes::Choices choices;
    // TargetName may throw, so asking for the column choices also reports a missing or unfitting
    // --target.
    choices.target = TargetName();
    choices.categorical = categorical;
    choices.continuous = continuous;
    choices.ignore = ignore;
    choices.regression = IsRegression();
    return choices;
}

ProgressPrinter::Mode Options::ProgressMode() const { return MessageOptions::Mode(quiet, progress); }

bool Options::IsLibsvmData() const { return DataFile::IsLibsvm(format, data); }

// The target is worked out on each call and `target` itself is never changed, so code that needs
// the column's name should call this rather than read the member, which is empty for a LIBSVM file
// without --target.
std::string Options::TargetName() const {
    if (IsLibsvmData()) {
        if (!target.empty() && target != LibsvmReader::kLabel) {
            throw ToolError::Input("--target " + target + " is refused: the target of a LIBSVM file is its label; "
                                   "leave out --target or give --target label");
        }
        return LibsvmReader::kLabel;
    }
    if (target.empty()) throw ToolError::Input("--target is required");
    return target;
}
