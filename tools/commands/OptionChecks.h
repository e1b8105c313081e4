#ifndef ZANSVM_TOOLS_OPTIONCHECKS_H
#define ZANSVM_TOOLS_OPTIONCHECKS_H

#include <string>

// Options given for a model they do not apply to, refused alike by train and
// tune rather than silently ignored.
class OptionChecks {
public:
    // Throws ToolError (exit status 2) for --epsilon with a classifier and
    // --gamma with the linear kernel.
    static void RefuseUnfitting(bool regression, const std::string& kernel, bool epsilonGiven, bool gammaGiven);
};

#endif
