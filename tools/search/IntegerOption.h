#ifndef ZANSVM_TOOLS_INTEGEROPTION_H
#define ZANSVM_TOOLS_INTEGEROPTION_H

#include <string>

// Whole-number options (folds, jobs, seeds).
class IntegerOption {
public:
    // The option's text as an integer in [min, max]. Throws ToolError (exit
    // status 2) naming the option and the range otherwise.
    static int Parse(const std::string& option, const std::string& text, int min, int max);
};

#endif
