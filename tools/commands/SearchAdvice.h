#ifndef ZANSVM_TOOLS_SEARCHADVICE_H
#define ZANSVM_TOOLS_SEARCHADVICE_H

#include <cstddef>
#include <string>
#include <vector>

#include "tools/search/Metrics.h"

struct ModelColumn;

// What `zansvm tune` checks about its metric and says about its result.
class SearchAdvice {
public:
    // The metric of --metric (empty: the model type's default). Throws
    // ToolError (exit status 2) for a metric of the other model type.
    static Metric ChooseMetric(const std::string& name, bool regression);
    // Throws ToolError (exit status 2) when the metric needs two classes and
    // the target has another number of categories.
    static void CheckClasses(const Metric& metric, const ModelColumn& target);

    // One searched axis: its option, its values and the best point's value.
    struct Axis {
        std::string option;  // "--C"
        std::string name;    // "C"
        std::vector<double> values;
        double best = 0.0;
    };
    // "the best C is the largest tried: extend --C above 1024" for each axis
    // of more than one value whose best value is at an end.
    static std::vector<std::string> EdgeNotes(const std::vector<Axis>& axes);
};

#endif
