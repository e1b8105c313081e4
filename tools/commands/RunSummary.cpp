/*
 * Gathers the facts of one command run into a single ordered JSON object and prints it at the end.
 * The constructor starts the clock and puts the command and version first; the caller then fills
 * the object through Root() with the pieces the static functions build, calls Lap as each stage
 * ends, and calls Write last. The static functions keep no state: they turn settings, columns,
 * records and scores into JSON. Keys appear in the order they were inserted, so the order of the
 * calls shows in the output.
 */
#include "tools/commands/RunSummary.h"

#include "interface/SVMSettings.h"
#include "tools/columns/BuildRecords.h"
#include "tools/columns/ColumnTypes.h"
#include "tools/scoring/ScoringPass.h"
#include "tools/search/CrossValidation.h"

#ifndef ZANSVM_TOOL_VERSION
#define ZANSVM_TOOL_VERSION "1.0.0"
#endif

using json = nlohmann::ordered_json;

namespace {

const char* Kind(const ModelColumn& column) {
    switch (column.kind) {
        case ColumnKind::NumericCategorical:
            return "numeric categorical";
        case ColumnKind::StringCategorical:
            return "categorical";
        default:
            return "continuous";
    }
}

// A categorical column carries its list of categories and any other column its range; the two
// shapes never mix, and `kind` tells a script which to expect.
json Column(const ModelColumn& column) {
    json c{{"name", column.name}, {"kind", Kind(column)}};
    if (column.IsCategorical()) {
        c["categories"] = column.categories;
    } else {
        c["min"] = column.min;
        c["max"] = column.max;
    }
    return c;
}

json Reasons(const RefusalCounter& counter) {
    json reasons = json::array();
    for (const RefusalCounter::Count& c : counter.Counts()) {
        reasons.push_back({{"reason", c.key}, {"count", c.count}, {"first", c.example}});
    }
    return reasons;
}

// When no record could be measured, the object holds only `records`: 0, so a script must look at
// the count before it reads accuracy or rmse.
json Metrics(const ScoringPass& pass, bool withInterval) {
    if (pass.GetTarget().regression) {
        const RegressionMetrics& m = pass.GetRegressionMetrics();
        if (m.GetCount() == 0) return json{{"records", 0}};
        json metrics{{"records", m.GetCount()}, {"rmse", m.GetRMSE()}, {"mae", m.GetMAE()}};
        // Without intervals the key stays and its value is null, which a script can tell from a
        // share of 0.
        metrics["inside_interval"] = withInterval ? json(m.GetShareInside()) : json(nullptr);
        return metrics;
    }
    const ClassificationMetrics& m = pass.GetClassMetrics();
    if (m.GetCount() == 0) return json{{"records", 0}};
    const std::vector<std::string>& categories = pass.GetTarget().categories;
    // counts[a][p] is GetCell(a, p). Both indices follow the `categories` list written beside the
    // matrix, so rows and columns can be labelled from it.
    json counts = json::array();
    for (std::size_t a = 0; a < categories.size(); ++a) {
        json row = json::array();
        for (std::size_t p = 0; p < categories.size(); ++p) {
            row.push_back(m.GetCell(static_cast<int>(a), static_cast<int>(p)));
        }
        counts.push_back(row);
    }
    return json{{"records", m.GetCount()},
                {"accuracy", m.GetAccuracy()},
                {"correct", m.GetCorrect()},
                {"confusion_matrix", {{"categories", categories}, {"counts", counts}}}};
}

}  // namespace

// Members are initialised in the order the class declares them, not in the order written here:
// fLast copies fStart, so fStart must stay declared before it.
RunSummary::RunSummary(const char* command) : fStart(Clock::now()), fLast(fStart) {
    fRoot = json{{"command", command}, {"version", ZANSVM_TOOL_VERSION}};
}

void RunSummary::Lap(const char* stage) {
    const Clock::time_point now = Clock::now();
    if (!fRoot.contains("timings")) fRoot["timings"] = json::object();
    json& timings = fRoot["timings"];
    const double seconds = std::chrono::duration<double>(now - fLast).count();
    // A stage named twice adds up instead of being replaced: laps of 0.5 s and 0.25 s under one
    // name give 0.75.
    timings[stage] = timings.value(stage, 0.0) + seconds;
    fLast = now;
}

void RunSummary::Write(std::ostream& out) {
    // The timings come last.
    json timings = fRoot.value("timings", json::object());
    // Assigning to an existing key would leave it at its old place in an ordered object; erasing
    // it first makes the later assignment append it.
    fRoot.erase("timings");
    // Measured from the start, so it also covers the time since the last lap and can exceed the
    // sum of the stages.
    timings["total"] = std::chrono::duration<double>(Clock::now() - fStart).count();
    fRoot["timings"] = timings;
    // Names and categories come from the user's files, in any encoding: a
    // byte that is not UTF-8 becomes U+FFFD rather than ending the run.
    out << fRoot.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

json RunSummary::Settings(const SVMSettings& settings) {
    const bool regression = settings.GetModelType() == SVMConst::EpsilonSVR;
    // Indexed by the numeric kernel type, so the names must stay in the order of those constants.
    const char* kernels[] = {"linear", "polynomial", "rbf", "sigmoid"};
    json model{{"type", regression ? "epsilon-svr" : "csvc"},
               {"kernel", kernels[settings.GetKernelType()]},
               {"C", settings.GetC()}};
    // Parameters the chosen kernel or model type does not use are left out rather than written
    // with a value that had no effect.
    if (settings.GetKernelType() != SVMConst::Linear) model["gamma"] = settings.GetGamma();
    if (settings.GetKernelType() == SVMConst::Polynomial || settings.GetKernelType() == SVMConst::Sigmoid) {
        model["coef0"] = settings.GetBias();
    }
    if (settings.GetKernelType() == SVMConst::Polynomial) model["degree"] = settings.GetDegree();
    if (regression) model["epsilon"] = settings.GetEpsilon();
    model["probability"] = settings.IsAppendProbability();
    model["scaling"] = settings.IsVarScaling();
    if (settings.IsVarScaling()) {
        model["scaled_range"] = {settings.GetLowerBoundOfPredictors(), settings.GetUpperBoundOfPredictors()};
    }
    return model;
}

json RunSummary::Columns(const ColumnTypes& types) {
    json predictors = json::array();
    for (const ModelColumn& c : types.GetColumns()) {
        if (!c.isTarget) predictors.push_back(Column(c));
    }
    return json{{"target", Column(types.GetTarget())}, {"predictors", predictors}, {"empty", types.GetEmptyColumns()}};
}

json RunSummary::Records(const BuildRecords& records) {
    const std::size_t total = records.GetTable().records.size();
    json reasons = Reasons(records.GetRefused());
    if (records.GetNumOfWithMissing() > 0) {
        // Rows with empty cells are counted apart from the refused ones, and this entry has no
        // `first` example, unlike those from Reasons.
        reasons.push_back({{"reason", "an empty cell in a model column"}, {"count", records.GetNumOfWithMissing()}});
    }
    return json{{"file", records.GetTable().path},
                {"total", total},
                {"used", records.GetNumOfUsable()},
                {"left_out", records.GetNumOfUnused()},
                {"reasons", reasons}};
}

json RunSummary::Scoring(const ScoringPass& pass, bool withInterval) {
    const std::size_t total = pass.GetTable().records.size();
    json scoring{{"file", pass.GetTable().path},
                 {"total", total},
                 {"scored", pass.GetNumOfScored()},
                 {"not_scored", total - pass.GetNumOfScored()},
                 {"reasons", Reasons(pass.GetNotScored())},
                 {"unknown_targets", pass.GetNumOfUnknownTargets()}};
    // Null means the data file has no target column; a column whose records gave nothing to
    // measure yields `records`: 0 instead.
    scoring["metrics"] = pass.HasTargetColumn() ? Metrics(pass, withInterval) : json(nullptr);
    return scoring;
}

json RunSummary::Score(const PointScore& score, const std::string& failure) {
    // A failed point has no mean, deviation or folds, so `failed` must be read before the other
    // keys.
    if (score.failed) return json{{"failed", true}, {"failure", failure}};
    return json{{"failed", false}, {"mean", score.Mean()}, {"std_dev", score.StdDev()}, {"folds", score.folds}};
}
