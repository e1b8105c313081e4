/*
 * Turns the two option texts into the extras handed to the model build, and words the report lines
 * from the result. Check needs the options alone and can run before the data is read; Make repeats
 * it, then parses weights against the target's categories. Weights follow category order
 * throughout, so an index found by the lookup serves the weights, the flags for names already used
 * and the category texts alike.
 */
#include "tools/commands/BuildExtrasOptions.h"

#include <climits>
#include <cmath>
#include <cstddef>

#include "tools/columns/CategoryLookup.h"
#include "tools/commands/Options.h"
#include "tools/runtime/NumberText.h"
#include "tools/runtime/ToolError.h"
#include "tools/search/IntegerOption.h"

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string CategoryList(const ModelColumn& target) {
    std::string list;
    // At most ten names are written; with 11 or more the dots follow, with exactly 10 they do not.
    for (std::size_t k = 0; k < target.categories.size() && k < 10; ++k) list += (k ? ", " : "") + target.categories[k];
    if (target.categories.size() > 10) list += ", ...";
    return list;
}

std::vector<std::size_t> RecordsPerClass(const ColumnTypes& types, const std::vector<ZanCommon::Record>& usable) {
    std::vector<std::size_t> counts(types.GetTarget().categories.size(), 0);
    const int target = static_cast<int>(types.GetTargetPosition());
    for (const ZanCommon::Record& r : usable) {
        const double c = r[target];
        // An encoded target holds its category index as a double, so the cast gives the slot
        // directly. The range test keeps other values from indexing outside the vector: with 3
        // categories, 2.0 counts in slot 2 and 3.0 nowhere.
        if (c >= 0.0 && c < static_cast<double>(counts.size())) ++counts[static_cast<std::size_t>(c)];
    }
    return counts;
}

// One NAME=W item: the category index and its weight.
void ParseItem(const std::string& item, const ModelColumn& target, const CategoryLookup& lookup,
               std::vector<double>& weights, std::vector<bool>& named) {
    // The last equals sign separates name and weight, so a category that contains one can still be
    // named: a=b=2 gives a=b the weight 2.
    const std::size_t equals = item.rfind('=');
    if (equals == std::string::npos) {
        throw ToolError::Input("--class-weight " + Quoted(item) +
                               " is refused: the accepted forms are NAME=W,... and balanced");
    }
    const std::string name(NumberText::Trim(item.substr(0, equals)));
    const std::string weightText = item.substr(equals + 1);
    const int category = lookup.Find(name);
    if (category < 0) {
        throw ToolError::Input("--class-weight " + Quoted(item) + " is refused: " + Quoted(name) +
                               " is no category of " + target.name + " (" + CategoryList(target) + ")");
    }
    double weight = 0.0;
    // The negated comparison refuses NaN too, since NaN > 0.0 is false; weight <= 0.0 would let it
    // through to the next test.
    if (!NumberText::Parse(weightText, weight) || !(weight > 0.0) || !std::isfinite(weight)) {
        throw ToolError::Input("--class-weight " + Quoted(item) + " is refused: the accepted range is W > 0, finite");
    }
    const auto k = static_cast<std::size_t>(category);
    // Tested by index, so two spellings that the lookup maps to one category count as a repeat.
    if (named[k]) {
        throw ToolError::Input("--class-weight " + Quoted(item) + " is refused: category " +
                               Quoted(target.categories[k]) + " is named twice");
    }
    named[k] = true;
    weights[k] = weight;
}

}  // namespace

int BuildExtrasOptions::CalibrationFolds(const std::string& text) {
    const int folds = IntegerOption::Parse("--calibration-folds", text, 0, INT_MAX);
    // A single fold would hold all the records and leave none outside it to train on.
    if (folds == 1) {
        throw ToolError::Input("--calibration-folds 1 is refused: the accepted values are 0 (the training records' "
                               "own values) and K >= 2");
    }
    return folds;
}

std::vector<double> BuildExtrasOptions::ClassWeights(const std::string& text, const ColumnTypes& types,
                                                     const std::vector<ZanCommon::Record>& usable) {
    const ModelColumn& target = types.GetTarget();
    // Only the whole text, trimmed, selects this form; an item such as balanced=2 still names a
    // category.
    if (NumberText::Trim(text) == "balanced") return BalancedClassWeights(RecordsPerClass(types, usable));
    const CategoryLookup lookup(target.categories, target.kind == ColumnKind::NumericCategorical);
    // Categories the user does not name keep weight 1.
    std::vector<double> weights(target.categories.size(), 1.0);
    std::vector<bool> named(target.categories.size(), false);
    std::size_t start = 0;
    // For a=2,b=3 the first pass takes a=2 and moves start to 4, the second takes b=3 and finds no
    // further comma. An empty item, as after a trailing comma, has no equals sign and is refused
    // by ParseItem.
    for (;;) {
        const std::size_t comma = text.find(',', start);
        ParseItem(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), target, lookup,
                  weights, named);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return weights;
}

void BuildExtrasOptions::Check(const Options& options) {
    // Called for its exception; the number is dropped here and parsed again in Make.
    CalibrationFolds(options.calibrationFolds);
    if (!options.classWeight.empty() && options.IsRegression()) {
        throw ToolError::Input("--class-weight is refused for a regressor: it weights the categories of a "
                               "classifier's target");
    }
}

SVMBuildExtras BuildExtrasOptions::Make(const Options& options, const ColumnTypes& types,
                                        const std::vector<ZanCommon::Record>& usable) {
    Check(options);
    SVMBuildExtras extras;
    extras.calibrationFolds = CalibrationFolds(options.calibrationFolds);
    // classWeights stays empty in this case, which WeightsLine turns into an empty line.
    if (options.classWeight.empty()) return extras;
    extras.classWeights = ClassWeights(options.classWeight, types, usable);
    return extras;
}

std::string BuildExtrasOptions::WeightsLine(const SVMBuildExtras& extras, const ModelColumn& target, bool balanced) {
    if (extras.classWeights.empty()) return "";
    std::string line = balanced ? "Class weights (balanced): " : "Class weights: ";
    for (std::size_t k = 0; k < extras.classWeights.size() && k < target.categories.size(); ++k) {
        // Reached only if an eleventh weight exists, so ten are listed in full without dots.
        if (k == 10) {
            line += ", ...";
            break;
        }
        line += (k ? ", " : "") + target.categories[k] + " " + NumberText::Format(extras.classWeights[k]);
    }
    return line;
}

std::string BuildExtrasOptions::CalibrationLine(const SVMBuildExtras& extras, bool regression, bool withProbability,
                                                const std::string& probabilityData) {
    const std::string what = regression ? "error scale" : "probabilities";
    // The order of these tests sets the precedence: without probabilities nothing is calibrated,
    // separate probability data wins over the folds, and the fold count matters only when neither
    // applies.
    if (!withProbability) {
        return regression ? "Calibration: none (--no-probability: no error scale)"
                          : "Calibration: none (--no-probability: the classifier predicts by the votes of its pairs)";
    }
    if (!probabilityData.empty()) return "Calibration: the " + what + " fitted to the records of " + probabilityData;
    if (extras.calibrationFolds == 0) {
        return "Calibration: the " + what + " fitted in-sample, to the training records' own " +
               (regression ? "residuals" : "decision values") + " (--calibration-folds 0)";
    }
    return "Calibration: the " + what + " fitted to out-of-fold " + (regression ? "residuals" : "decision values") +
           " of " + std::to_string(extras.calibrationFolds) + " folds (--calibration-folds)";
}
