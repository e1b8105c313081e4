/*
 * Checks the metric a tuning run asks for and words the hints about its result. ChooseMetric
 * settles the metric from the option and the model type, CheckClasses then tests it against the
 * target, and EdgeNotes is for after the search. No state is kept between the calls.
 */
#include "tools/commands/SearchAdvice.h"

#include <algorithm>
#include <cstdio>

#include "tools/columns/ModelColumn.h"
#include "tools/runtime/ToolError.h"

namespace {

// "a, b and c": the names of the metrics of one model type.
std::string NamesFor(bool regression) {
    std::vector<std::string> names;
    for (const std::string& name : Metric::Names()) {
        Metric m;
        Metric::FromName(name, m);
        if (m.IsForRegression() == regression) names.push_back(name);
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // For three names the separators are nothing, a comma, then ` and `; a single name stands
        // alone.
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

// Six digits: enough to extend a range by, short enough to read.
std::string Short(double value) {
    // `%.6g` gives at most 13 characters for a finite double, so the buffer has room to spare.
    // 1024 prints as `1024` and 0.0001220703125 as `0.00012207`.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

}  // namespace

Metric SearchAdvice::ChooseMetric(const std::string& name, bool regression) {
    if (name.empty()) return Metric::Default(regression);
    Metric metric;
    // An unknown name is refused with the metrics of both model types; a known one of the wrong
    // type, below, only with those that would fit.
    if (!Metric::FromName(name, metric)) {
        throw ToolError::Input("--metric " + name + " is refused: the accepted metrics are " + NamesFor(false) +
                               " (classifier), " + NamesFor(true) + " (regressor)");
    }
    if (metric.IsForRegression() != regression) {
        throw ToolError::Input("--metric " + name + " is refused for a " + (regression ? "regressor" : "classifier") +
                               ": its metrics are " + NamesFor(regression));
    }
    return metric;
}

void SearchAdvice::CheckClasses(const Metric& metric, const ModelColumn& target) {
    // Only ROC AUC is restricted. One category is refused just as three are.
    if (metric.GetKind() != Metric::Kind::RocAuc || target.categories.size() == 2) return;
    throw ToolError::Input("--metric roc-auc is refused: it needs a target of two categories, and " + target.name +
                           " has " + std::to_string(target.categories.size()) +
                           "; for more categories use balanced-accuracy or f1-macro");
}

std::vector<std::string> SearchAdvice::EdgeNotes(const std::vector<Axis>& axes) {
    std::vector<std::string> notes;
    for (const Axis& axis : axes) {
        // A single value would be both the largest and the smallest. The test also keeps an empty
        // list from being dereferenced below.
        if (axis.values.size() < 2) continue;
        const auto [low, high] = std::minmax_element(axis.values.begin(), axis.values.end());
        // Compared exactly, so `best` must be one of the tried values itself, not a rounded or
        // recomputed one. The values need no order: of 1, 1024 and 4, a best of 1024 gives a note
        // and 4 gives none.
        if (axis.best == *high) {
            notes.push_back("the best " + axis.name + " is the largest tried: extend " + axis.option + " above " +
                            Short(*high));
        } else if (axis.best == *low) {
            notes.push_back("the best " + axis.name + " is the smallest tried: extend " + axis.option + " below " +
                            Short(*low));
        }
    }
    return notes;
}
