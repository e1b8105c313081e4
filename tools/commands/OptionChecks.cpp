/*
 * Rejects two contradictory option pairs by throwing. It needs the "given" flags because a default
 * value in the text would look the same as a typed one.
 */
#include "tools/commands/OptionChecks.h"

#include "tools/runtime/ToolError.h"

void OptionChecks::RefuseUnfitting(bool regression, const std::string& kernel, bool epsilonGiven, bool gammaGiven) {
    if (epsilonGiven && !regression) {
        throw ToolError::Input(
            "--epsilon is refused for a classifier: it is a regressor's parameter (--type epsilon-svr)");
    }
    if (gammaGiven && kernel == "linear") {
        throw ToolError::Input("--gamma is refused with --kernel linear: the linear kernel has no gamma");
    }
}
