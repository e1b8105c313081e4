#ifndef ZANSVM_TOOLS_BUILDEXTRASOPTIONS_H
#define ZANSVM_TOOLS_BUILDEXTRASOPTIONS_H

#include <string>
#include <vector>

#include "driver/SVMExtras.h"
#include "tools/columns/ColumnTypes.h"
#include "zancommonr/Record.h"

class Options;

// --class-weight and --calibration-folds: the library's build extras, and
// the summary lines that say what was used.
class BuildExtrasOptions {
public:
    // The extras of the options for the usable training records (encoded,
    // none with a missing value; "balanced" counts their classes). Throws
    // ToolError (exit status 2) naming the option and the refused part.
    static SVMBuildExtras Make(const Options& options, const ColumnTypes& types,
                               const std::vector<ZanCommon::Record>& usable);
    // What can be refused before the data is read: the calibration folds,
    // and class weights for a regressor. Throws ToolError (exit status 2).
    static void Check(const Options& options);
    // 0 or K >= 2; throws ToolError (exit status 2) otherwise.
    static int CalibrationFolds(const std::string& text);
    // One weight per category of the target, in category order.
    static std::vector<double> ClassWeights(const std::string& text, const ColumnTypes& types,
                                            const std::vector<ZanCommon::Record>& usable);

    // "Class weights: setosa 1, versicolor 2, virginica 1"; empty without weights.
    static std::string WeightsLine(const SVMBuildExtras& extras, const ModelColumn& target, bool balanced);
    // What the probabilities (classifier) or the error scale (regressor)
    // were fitted to. probabilityData: the --probability-data path or empty.
    static std::string CalibrationLine(const SVMBuildExtras& extras, bool regression, bool withProbability,
                                       const std::string& probabilityData);
};

#endif
