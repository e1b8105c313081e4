#ifndef ZANSVM_TOOLS_TUNEOPTIONS_H
#define ZANSVM_TOOLS_TUNEOPTIONS_H

#include <string>

#include "tools/commands/Options.h"

namespace CLI {
class App;
}

// The options of `zansvm tune`: those of `zansvm train` that shape a model
// (type, kernel, columns, scaling, optimiser), with --C, --gamma and
// --epsilon taking lists or ranges, and the search's own.
class TuneOptions {
public:
    void AddTo(CLI::App& tune);

    Options model;
    std::string folds = "5";
    std::string cValues;
    std::string gammaValues;
    std::string epsilonValues;
    std::string jobs;
    std::string plot;
    std::string metric;  // empty: accuracy or rmse
    bool gammaGiven = false;
    bool epsilonGiven = false;
    bool warmStart = false;
};

#endif
