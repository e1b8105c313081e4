/*
 * Connects the command line of the training command with the SVM settings. The constructor takes
 * its defaults from a fresh settings object, AddTo registers the options with CLI11 so that
 * parsing writes into the members, and ApplyTo checks the parsed values and copies them into a
 * settings object. They have to be used in that order, because the help text shows the members'
 * values at registration. Fixed word lists and dependencies between options are checked by CLI11
 * during parsing, numeric ranges by ApplyTo.
 */
#include "tools/Options.h"

#include <CLI/CLI.hpp>

#include <cmath>

#include "interface/SVMSettings.h"
#include "tools/NumberText.h"
#include "tools/ToolError.h"

namespace {

// Ends in a throw, so callers need no return or else after it.
[[noreturn]] void Refuse(const std::string& option, const std::string& value, const std::string& range) {
    throw ToolError::Input(option + " " + value + " is refused: the accepted range is " + range);
}

// Refuses NaN as well as both infinities, and names the accepted range in the message.
void RequireFinite(const char* option, double value, const char* range) {
    if (!std::isfinite(value)) Refuse(option, NumberText::Format(value), range);
}

}  // namespace

// Reading the defaults from the settings class keeps the two from drifting apart. The two "no"
// flags hold the opposite of the settings' switches, so they are negated here and again in
// ApplyTo.
Options::Options() {
    const SVMSettings defaults;
    c = defaults.GetC();
    gamma = defaults.GetGamma();
    coef0 = defaults.GetBias();
    degree = defaults.GetDegree();
    epsilon = defaults.GetEpsilon();
    tolerance = defaults.GetTolerance();
    tau = defaults.GetTau();
    shrinking = defaults.IsShrinking();
    noProbability = !defaults.IsAppendProbability();
    noScaling = !defaults.IsVarScaling();
    lower = defaults.GetLowerBoundOfPredictors();
    upper = defaults.GetUpperBoundOfPredictors();
}

// CLI11 keeps references to the members, so this object must stay alive and in place until parsing
// is over.
void Options::AddTo(CLI::App& train) {
    const char* files = "Input and output";
    train.add_option("--data", data, "Training data: a CSV file with a header row")->required()->group(files);
    train.add_option("--target", target, "Name of the target column")->required()->group(files);
    train.add_option("--probability-data", probabilityData,
                     "CSV file whose records fit the probabilities (classifier) or the error scale (regressor)")
        ->group(files);
    // The option is kept in a variable so that --utf8 can require it; the encoding flag alone
    // would have no document to apply to.
    auto* pmmlOption = train.add_option("--pmml", pmml, "Write the model as a PMML 3.1 document to this file")->group(files);
    train.add_flag("--utf8", utf8, "Write the PMML document in UTF-8 (default ISO-8859-1)")->needs(pmmlOption)->group(files);
    auto* scoreOption =
        train.add_option("--score", score, "Score every record of this CSV file (columns matched by name)")->group(files);
    train.add_option("--predictions", predictions, "Write the scored records with their results to this CSV file")
        ->needs(scoreOption)
        ->group(files);
    train.add_flag("--display", display, "Print the algorithm object's dump")->group(files);

    const char* columns = "Columns";
    // With the delimiter, "a,b" arrives as two column names. A column name that itself contains a
    // comma is split as well.
    train.add_option("--categorical", categorical, "Columns to treat as categorical (comma-separated)")
        ->delimiter(',')
        ->group(columns);
    train.add_option("--continuous", continuous, "Columns to treat as continuous (comma-separated)")
        ->delimiter(',')
        ->group(columns);
    train.add_option("--ignore", ignore, "Columns to leave out (comma-separated)")->delimiter(',')->group(columns);

    const char* model = "Model";
    train.add_option("--type", type, "Model type")
        ->check(CLI::IsMember({"csvc", "epsilon-svr"}))
        ->capture_default_str()
        ->group(model);
    // The words accepted here must match those compared in ApplyTo. A word added to this list
    // alone would parse, but set no kernel.
    train.add_option("--kernel", kernel, "Kernel function")
        ->check(CLI::IsMember({"linear", "polynomial", "rbf", "sigmoid"}))
        ->capture_default_str()
        ->group(model);
    // The range in the help text is not enforced while parsing; ApplyTo does that. The same holds
    // for the numeric options that follow.
    train.add_option("--C", c, "Cost of constraint violation (> 0)")->capture_default_str()->group(model);
    train.add_option("--gamma", gamma, "Kernel gamma: polynomial, rbf, sigmoid (> 0)")->capture_default_str()->group(model);
    train.add_option("--coef0", coef0, "Kernel additive constant: polynomial, sigmoid")->capture_default_str()->group(model);
    train.add_option("--degree", degree, "Polynomial degree (>= 1)")->capture_default_str()->group(model);
    train.add_option("--epsilon", epsilon, "Width of the regressor's insensitive tube (> 0)")
        ->capture_default_str()
        ->group(model);
    train.add_option("--tolerance", tolerance, "Stopping tolerance of the optimiser (> 0)")->capture_default_str()->group(model);
    train.add_option("--tau", tau, "Smallest curvature the optimiser uses (> 0)")->capture_default_str()->group(model);
    train.add_flag("--shrinking", shrinking, "Use the shrinking heuristic")->group(model);
    auto* noProb = train.add_flag("--no-probability", noProbability,
                                  "Fit no probabilities (a classifier then cannot score) or no error scale (regressor)")
                       ->group(model);
    // --probability-data is registered before this flag exists, so the exclusion is added
    // afterwards by looking the option up by name. The name must match the registration, as
    // get_option throws for an unknown one.
    train.get_option("--probability-data")->excludes(noProb);
    train.add_flag("--no-scaling", noScaling, "Use continuous predictors unscaled")->group(model);
    train.add_option("--lower", lower, "Lower end of the predictors' scaled interval")->capture_default_str()->group(model);
    train.add_option("--upper", upper, "Upper end of the predictors' scaled interval")->capture_default_str()->group(model);

    const char* output = "Messages";
    train.add_option("--progress", progress,
                     "Progress on standard error: a live line (live), one line per finished stage (lines), "
                     "or live on a terminal and lines otherwise (auto)")
        ->check(CLI::IsMember({"auto", "live", "lines"}))
        ->capture_default_str()
        ->group(output);
    train.add_flag("-q,--quiet", quiet, "Print no progress")->group(output);
}

// Throws at the first refused value, by which time earlier values have already been stored, so the
// settings should not be used after an exception. Values are checked whatever the kernel or model
// type: an infinite --gamma is refused with a linear kernel too.
void Options::ApplyTo(SVMSettings& settings) const {
    settings.SetModelType(IsRegression() ? SVMConst::EpsilonSVR : SVMConst::CSVC);
    if (kernel == "linear") settings.SetKernelType(SVMConst::Linear);
    if (kernel == "polynomial") settings.SetKernelType(SVMConst::Polynomial);
    if (kernel == "rbf") settings.SetKernelType(SVMConst::RBF);
    if (kernel == "sigmoid") settings.SetKernelType(SVMConst::Sigmoid);

    // The setters accept infinities; a model built on them is meaningless.
    RequireFinite("--C", c, "C > 0, finite");
    // A setter that returns false has turned the value down, and this becomes an error that names
    // the option.
    if (!settings.SetC(c)) Refuse("--C", NumberText::Format(c), "C > 0");
    RequireFinite("--gamma", gamma, "gamma > 0, finite");
    if (!settings.SetGamma(gamma)) Refuse("--gamma", NumberText::Format(gamma), "gamma > 0");
    RequireFinite("--coef0", coef0, "any finite number");
    // The additive constant may be zero or negative, so finiteness is its sole condition.
    settings.SetBias(coef0);
    if (!settings.SetDegree(degree)) Refuse("--degree", std::to_string(degree), "an integer degree >= 1");
    RequireFinite("--epsilon", epsilon, "epsilon > 0, finite");
    if (!settings.SetEpsilon(epsilon)) Refuse("--epsilon", NumberText::Format(epsilon), "epsilon > 0");
    RequireFinite("--tolerance", tolerance, "tolerance > 0, finite");
    if (!settings.SetTolerance(tolerance)) Refuse("--tolerance", NumberText::Format(tolerance), "tolerance > 0");
    // The settings store any tau; the optimiser divides by it.
    RequireFinite("--tau", tau, "tau > 0, finite");
    // Zero is refused along with negative values, since the comparison is strict.
    if (!(tau > 0.0)) Refuse("--tau", NumberText::Format(tau), "tau > 0");
    settings.SetTau(tau);
    settings.SetShrinking(shrinking);
    settings.SetAppendProbability(!noProbability);
    settings.SetVarScaling(!noScaling);
    // Both ends are tested for finiteness first, so the comparison that follows deals with
    // ordinary numbers. Equal ends are refused as well: --lower 1 with --upper 1 fails.
    RequireFinite("--lower", lower, "a finite number below --upper");
    RequireFinite("--upper", upper, "a finite number above --lower");
    // The settings accept any pair; an empty or reversed interval scales every predictor away.
    if (!(lower < upper)) {
        throw ToolError::Input("--lower " + NumberText::Format(lower) + " and --upper " + NumberText::Format(upper) +
                               " are refused: the accepted range is --lower < --upper");
    }
    // Stored after the pair has passed as a whole, so a refused interval does not reach the
    // settings by halves.
    settings.SetLowerBoundOfPredictors(lower);
    settings.SetUpperBoundOfPredictors(upper);
}
